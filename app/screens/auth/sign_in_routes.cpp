// The sign-in pages as the router's screens, wired to the registry's state holders.
#include "router/app_screens.h"
#include "router/screen_registry.h"
#include "screens/auth/email_verification_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/registration_screen.h"
#include "screens/auth/reset_password_screen.h"

// One factory per sign-in route. Each builds a fresh page with services from the registry and the
// route's pageKey, which SignInPage::isShown later compares with the top of the router's stack.
void registerSignInScreens(ScreenRegistry &registry) {
    // Only the login page reads the route's extra, through autoLoginFromExtra; the registration
    // page sets autoLogin there after a registration.
    registry.registerScreen(RoutePaths::login, [](const RouteState &route) -> QWidget * {
        return new LoginScreen(autoLoginFromExtra(route.extra), SignInServices::fromRegistry(), route.pageKey);
    });
    registry.registerScreen(RoutePaths::registration, [](const RouteState &route) -> QWidget * {
        return new RegistrationScreen(SignInServices::fromRegistry(), route.pageKey);
    });
    registry.registerScreen(RoutePaths::resetPassword, [](const RouteState &route) -> QWidget * {
        return new ResetPasswordScreen(SignInServices::fromRegistry(), route.pageKey);
    });
    registry.registerScreen(RoutePaths::emailVerification, [](const RouteState &route) -> QWidget * {
        return new EmailVerificationScreen(SignInServices::fromRegistry(), route.pageKey);
    });
}
