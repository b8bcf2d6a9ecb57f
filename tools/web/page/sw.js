// The offline copy of the game: every file of the page is kept in the browser's cache when the
// worker installs. Online, the page asks the server first (so a new build is picked up at once)
// and refreshes its copy; offline, the copy answers.
'use strict';
const CACHE = 'zubiru';
const FILES = ['./', 'index.html', 'page.js', 'zubiru.js', 'zubiru.wasm', 'zubiru.data',
  'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request)
    .then((reply) => {
      if (reply.ok) {
        const copy = reply.clone();
        caches.open(CACHE).then((cache) => cache.put(request, copy));
      }
      return reply;
    })
    .catch(() => caches.match(request, { ignoreSearch: true })
      .then((kept) => kept || Response.error())));
});
