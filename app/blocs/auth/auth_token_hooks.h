#pragma once

#include <functional>

class AuthCubit;
class DioClient;

// Wires the HTTP client's four token hooks to the sign-in state: requests carry the
// state's access token, a refresh uses its refresh token and hands the new pair back.
// A refresh that began before a sign-out (or a sign-in) finishes without touching the
// state: its pair belongs to a session that is over.
namespace AuthTokenHooks {

// `authCubit` is read each time a hook runs, not when it is installed.
void install(DioClient &client, std::function<AuthCubit &()> authCubit);
void uninstall(DioClient &client);

}  // namespace AuthTokenHooks
