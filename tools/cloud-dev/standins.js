#!/usr/bin/env node
// Local stand-ins for the two sign-in services the game talks to, on one loopback port:
//
//   Facebook Login for Devices   POST /v2.6/device/login, POST /v2.6/device/login_status, GET /me
//   identity toolkit             POST /v1/accounts:signInWithIdp?key=<api key>
//   token service                POST /v1/token?key=<api key>   (grant_type=refresh_token)
//
// A person confirms a device code on the page at /device (the address the game shows); with
// --auto-approve every code is confirmed at once (for scripted runs). Everyone signs in as the
// same local player. "Sign out everywhere" on that page (POST /device/revoke) revokes every
// refresh token handed out, so a game that kept one finds it refused at its next start. The app id, client token and API key are read from the environment
// (ZUBIRU_DEV_APP_ID, ZUBIRU_DEV_CLIENT_TOKEN, ZUBIRU_DEV_API_KEY) and checked like the real
// services check them; no token or key is ever printed. With --secrets-file every token handed out
// is appended to that file (one a line, readable by its owner only), so that a test can look for
// them in the game's output.
//
// usage: node standins.js [--port N] [--port-file FILE] [--auto-approve] [--secrets-file FILE]
'use strict';
const http = require('http');
const crypto = require('crypto');
const fs = require('fs');

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : undefined;
};
const autoApprove = args.includes('--auto-approve');
const appId = process.env.ZUBIRU_DEV_APP_ID || '';
const clientToken = process.env.ZUBIRU_DEV_CLIENT_TOKEN || '';
const apiKey = process.env.ZUBIRU_DEV_API_KEY || '';
if (!appId || !clientToken || !apiKey) {
  console.error('standins: ZUBIRU_DEV_APP_ID, ZUBIRU_DEV_CLIENT_TOKEN and ZUBIRU_DEV_API_KEY must be set');
  process.exit(2);
}

const player = { id: '100000000000001', name: 'Local Player', email: 'player@localhost' };
const codes = new Map();   // device code -> { userCode, approved, expires, token }
const tokens = new Set();  // user access tokens handed out
const refreshTokens = new Set();  // refresh tokens handed out and not revoked
const kExpiresIn = 600;
const kMaxBody = 64 * 1024;

const secretsFile = option('--secrets-file');
const secret = () => {
  const value = crypto.randomBytes(24).toString('base64url');
  if (secretsFile) fs.appendFileSync(secretsFile, `${value}\n`, { mode: 0o600 });
  return value;
};
const userCode = () => crypto.randomBytes(3).toString('hex').toUpperCase();

function reply(res, status, body, type = 'application/json') {
  res.writeHead(status, { 'Content-Type': type, 'Connection': 'close' });
  res.end(typeof body === 'string' ? body : JSON.stringify(body));
}
const fbError = (res, status, message, code, subcode) =>
  reply(res, status, { error: { message, code, ...(subcode ? { error_subcode: subcode } : {}) } });

function readBody(req, done) {
  let body = '';
  let tooLong = false;
  req.on('data', (chunk) => {
    if (tooLong) return;
    body += chunk;
    if (body.length > kMaxBody) tooLong = true;
  });
  req.on('end', () => done(tooLong ? null : body));
}

const appTokenOk = (form) => form.get('access_token') === `${appId}|${clientToken}`;
const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function devicePage(res, message) {
  reply(res, 200, `<!doctype html><meta charset="utf-8"><title>Zubiru local sign-in</title>
<h1>Zubiru local sign-in</h1><p>${escapeHtml(message)}</p>
<form method="post" action="/device"><label>Code <input name="user_code" autofocus></label>
<button>Confirm</button></form>
<form method="post" action="/device/revoke"><button>Sign out everywhere</button></form>`, 'text/html; charset=utf-8');
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  readBody(req, (body) => {
    if (body === null) return reply(res, 413, { error: { message: 'request too large' } });
    const form = new URLSearchParams(body);
    const now = Date.now();

    if (req.method === 'POST' && url.pathname === '/v2.6/device/login') {
      if (!appTokenOk(form)) return fbError(res, 400, 'Invalid OAuth access token', 190);
      const code = secret();
      const entry = { userCode: userCode(), approved: autoApprove, expires: now + kExpiresIn * 1000 };
      codes.set(code, entry);
      const address = `http://${req.headers.host}/device`;
      return reply(res, 200, { code, user_code: entry.userCode, verification_uri: address, expires_in: kExpiresIn, interval: 1 });
    }
    if (req.method === 'POST' && url.pathname === '/v2.6/device/login_status') {
      if (!appTokenOk(form)) return fbError(res, 400, 'Invalid OAuth access token', 190);
      const entry = codes.get(form.get('code') || '');
      if (!entry || entry.expires < now) return fbError(res, 400, 'This request requires a new code', 463, 1349152);
      if (!entry.approved) return fbError(res, 400, 'User has not yet authorized your application', 31, 1349174);
      codes.delete(form.get('code'));
      const token = secret();
      tokens.add(token);
      return reply(res, 200, { access_token: token, expires_in: 5184000 });
    }
    if (req.method === 'GET' && url.pathname === '/me') {
      if (!tokens.has(url.searchParams.get('access_token') || '')) return fbError(res, 400, 'Invalid OAuth access token', 190);
      return reply(res, 200, player);
    }
    if (req.method === 'POST' && url.pathname === '/device/revoke') {
      refreshTokens.clear();
      return devicePage(res, 'Every kept sign-in is revoked: the game signs in again.');
    }
    if (url.pathname === '/device') {
      if (req.method !== 'POST') return devicePage(res, 'Enter the code the game shows.');
      const typed = (form.get('user_code') || '').trim().toUpperCase();
      for (const entry of codes.values()) {
        if (entry.userCode === typed && entry.expires >= now) {
          entry.approved = true;
          return devicePage(res, 'Signed in. You can go back to the game.');
        }
      }
      return devicePage(res, 'That code is unknown or has expired.');
    }
    if (req.method === 'POST' && url.pathname === '/v1/accounts:signInWithIdp') {
      if (url.searchParams.get('key') !== apiKey) return reply(res, 400, { error: { code: 400, message: 'API key not valid' } });
      let request;
      try { request = JSON.parse(body); } catch { request = null; }
      const postBody = new URLSearchParams(request && typeof request.postBody === 'string' ? request.postBody : '');
      if (postBody.get('providerId') !== 'facebook.com' || !tokens.has(postBody.get('access_token') || '')) {
        return reply(res, 400, { error: { code: 400, message: 'INVALID_IDP_RESPONSE' } });
      }
      const refreshToken = secret();
      refreshTokens.add(refreshToken);
      return reply(res, 200, {
        federatedId: `http://facebook.com/${player.id}`, providerId: 'facebook.com', localId: `local-${player.id}`,
        email: player.email, displayName: player.name, idToken: secret(), refreshToken, expiresIn: '3600',
      });
    }
    if (req.method === 'POST' && url.pathname === '/v1/token') {
      if (url.searchParams.get('key') !== apiKey) return reply(res, 400, { error: { code: 400, message: 'API key not valid' } });
      if (form.get('grant_type') !== 'refresh_token' || !refreshTokens.has(form.get('refresh_token') || '')) {
        return reply(res, 400, { error: { code: 400, message: 'INVALID_REFRESH_TOKEN' } });
      }
      return reply(res, 200, {
        access_token: secret(), expires_in: '3600', token_type: 'Bearer', refresh_token: form.get('refresh_token'),
        id_token: secret(), user_id: `local-${player.id}`, project_id: 'zubiru-local',
      });
    }
    reply(res, 404, { error: { message: 'not found' } });
  });
});

server.listen(Number(option('--port') || 0), '127.0.0.1', () => {
  const port = server.address().port;
  const portFile = option('--port-file');
  if (portFile) fs.writeFileSync(portFile, String(port));
  console.error(`standins: sign-in stand-ins on http://127.0.0.1:${port}${autoApprove ? ' (codes approved at once)' : ''}`);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
