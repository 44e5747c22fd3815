// Checks the fake real-time server against the public JavaScript client in its
// protobuf build: connect with a token, subscribe with a channel token, receive
// a publication and a join, answer the server's pings, come back after a
// reconnect close code, recover what was published while the server was down,
// and stay away after a final one.
//
//   node conformance.mjs <path of realtime_conformance_host>
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import WebSocket from 'ws';
import { Centrifuge } from 'centrifuge/build/protobuf';

const hostPath = process.argv[2];
if (!hostPath) {
  console.error('usage: node conformance.mjs <host>');
  process.exit(2);
}

const results = [];
function check(name, ok, detail = '') {
  results.push({ name, ok });
  console.log(`${ok ? 'ok' : 'not ok'} - ${name}${detail ? ` (${detail})` : ''}`);
}

// Lines from the host, and waiting for one that matches.
const host = spawn(hostPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
host.on('error', (error) => {
  console.log(`not ok - host starts (${error.message})`);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
const hostLines = [];
const lineWaiters = [];
readline.createInterface({ input: host.stdout }).on('line', (line) => {
  hostLines.push(line);
  for (const waiter of [...lineWaiters]) {
    if (waiter.test(line)) {
      lineWaiters.splice(lineWaiters.indexOf(waiter), 1);
      waiter.resolve(line);
    }
  }
});
function hostLine(pattern, timeoutMs = 15000, from = 0) {
  const seen = hostLines.slice(from).find((line) => pattern.test(line));
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const waiter = { test: (line) => pattern.test(line), resolve };
    lineWaiters.push(waiter);
    setTimeout(() => reject(new Error(`host never said ${pattern}`)), timeoutMs);
  });
}
function event(emitter, name, timeoutMs = 15000, predicate = () => true) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${name} event in time`)), timeoutMs);
    const listener = (ctx) => {
      if (!predicate(ctx)) return;
      clearTimeout(timer);
      emitter.removeListener(name, listener);
      resolve(ctx);
    };
    emitter.on(name, listener);
  });
}
const text = (bytes) => new TextDecoder().decode(bytes);

async function run() {
  const port = Number((await hostLine(/^PORT \d+$/)).split(' ')[1]);
  check('host listens on a loopback port chosen by the OS', port > 0, `port ${port}`);

  const client = new Centrifuge(`ws://127.0.0.1:${port}/connection/websocket`, {
    websocket: WebSocket,
    token: 'conformance-connection-token',
    minReconnectDelay: 100,
    maxReconnectDelay: 500,
  });
  const sub = client.newSubscription('chat:7', { token: 'conformance-channel-token' });
  const publication = event(sub, 'publication');
  const join = event(sub, 'join');
  const connected = event(client, 'connected');
  const subscribed = event(sub, 'subscribed');
  sub.subscribe();
  client.connect();

  const connectCtx = await connected;
  check('client connects with its token', typeof connectCtx.client === 'string' && connectCtx.client.length > 0);
  const connectLine = await hostLine(/^CONNECT /);
  check('handshake offers the protobuf subprotocol', /subprotocols=(.*,)?centrifuge-protobuf/.test(connectLine),
    connectLine);
  check('server sees the client user from the token', /user=42 /.test(connectLine));

  await subscribed;
  check('client subscribes with the channel token', true);

  const pub = await publication;
  const body = JSON.parse(text(pub.data));
  check('publication data arrives intact', body.event === 'message_sent' && body.eventData.content === 'héllo',
    text(pub.data));

  const joinCtx = await join;
  const connInfo = JSON.parse(text(joinCtx.info.connInfo));
  check('join carries user, client and connection info',
    joinCtx.info.user === '7' && joinCtx.info.client === 'agent-connection' && connInfo.type === 'agent'
      && connInfo.username === 'Bob');

  await hostLine(/^PONG$/);
  check('client answers the server ping with a pong', true);

  const before = hostLines.length;
  const reconnecting = event(client, 'connecting');
  const reconnected = event(client, 'connected', 15000);
  const resubscribed = event(sub, 'subscribed', 15000);
  host.stdin.write('RECONNECT\n');
  const reconnectCtx = await reconnecting;
  check('reconnect close code puts the client back to connecting', reconnectCtx.code === 3011,
    `code ${reconnectCtx.code}`);
  await reconnected;
  await resubscribed;
  await hostLine(/^SUBSCRIBE chat:7$/, 15000, before);
  check('client reconnects and subscribes again', true);

  const recoveredSub = event(sub, 'subscribed', 30000);
  const missed = event(sub, 'publication', 30000, (ctx) => text(ctx.data).includes('missed'));
  host.stdin.write('RESTART\n');
  const recoveredCtx = await recoveredSub;
  check('after a server restart the client resubscribes with recovery and recovers',
    recoveredCtx.wasRecovering === true && recoveredCtx.recovered === true,
    `wasRecovering ${recoveredCtx.wasRecovering} recovered ${recoveredCtx.recovered}`);
  await missed;
  check('the publication sent while the server was down arrives', true);

  const disconnected = event(client, 'disconnected');
  host.stdin.write('STOP\n');
  const disconnectCtx = await disconnected;
  check('final close code leaves the client disconnected', disconnectCtx.code === 3503, `code ${disconnectCtx.code}`);
  client.disconnect();
}

let exitCode = 0;
try {
  await run();
} catch (error) {
  check('conformance run completes', false, error.message);
  console.log(`host said:\n${hostLines.join('\n')}`);
}
host.stdin.end();
host.kill();
const failed = results.filter((r) => !r.ok).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
exitCode = failed === 0 && results.length > 0 ? 0 : 1;
process.exit(exitCode);
