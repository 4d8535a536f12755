// The page shown in place of an application that could not be reached. It
// reads what failed from its own address and shows it as text only, offers
// to try again, and tries again by itself when the network comes back,
// waiting longer after each attempt that did not help.
(() => {
  'use strict';

  const reasons = {
    'name-not-resolved': "The server's address could not be found.",
    'connection-refused': 'The server refused the connection.',
    'connection-reset': 'The connection to the server was interrupted.',
    'connection-failed': 'The connection to the server failed.',
    tls: 'A secure connection to the server could not be established.',
    'timed-out': 'The server took too long to respond.',
    offline: 'This computer is not connected to a network.',
  };
  const firstDelayMs = 1000;
  const longestDelayMs = 60000;
  // Attempts older than this no longer lengthen the wait.
  const forgetAfterMs = 5 * 60000;
  const attemptsKey = 'corvanel.offline.attempts';

  const params = new URLSearchParams(location.search);
  // As the main document, the host lets this page in only at the address it
  // made for a failure; inside a frame nothing vouches for the query, so
  // the page only shows it.
  const framed = window.top !== window;
  const target = framed ? null : retryTarget(params.get('url'));
  const detail = params.get('detail') || '';

  const element = (id) => document.getElementById(id);
  const retryButton = element('retry');
  const status = element('status');

  // Only a web address is loaded again: anything else in the parameter
  // (a script URL, say) is never navigated to.
  function retryTarget(text) {
    if (!text) return null;
    try {
      const url = new URL(text);
      return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
    } catch {
      return null;
    }
  }

  function readAttempts() {
    try {
      const saved = JSON.parse(sessionStorage.getItem(attemptsKey) || 'null');
      if (saved && Number.isInteger(saved.count) && Date.now() - saved.at < forgetAfterMs) return saved.count;
    } catch {
      // An unreadable record counts as none.
    }
    return 0;
  }

  function saveAttempts(count) {
    try {
      sessionStorage.setItem(attemptsKey, JSON.stringify({ count, at: Date.now() }));
    } catch {
      // Without storage every wait is the first one.
    }
  }

  function retry() {
    if (!target) return;
    retryButton.disabled = true;
    status.textContent = 'Connecting…';
    location.replace(target.href);
  }

  let timer = 0;
  function retryWhenOnline() {
    clearTimeout(timer);
    const attempts = readAttempts();
    const delay = Math.min(firstDelayMs * 2 ** attempts, longestDelayMs);
    status.textContent = `Back online. Trying again in ${Math.round(delay / 1000)} s…`;
    timer = setTimeout(() => {
      saveAttempts(attempts + 1);
      retry();
    }, delay);
  }

  function waitForNetwork() {
    clearTimeout(timer);
    status.textContent = 'Waiting for the network…';
  }

  const shownTarget = retryTarget(params.get('url'));
  if (shownTarget) {
    element('message').textContent = `${shownTarget.host} cannot be reached right now.`;
  }
  const reason = params.get('reason');
  element('reason').textContent = reason !== null && Object.hasOwn(reasons, reason) ? reasons[reason] : '';
  // The engine's own name of the error, shown only when it looks like one.
  element('detail').textContent = /^[\w:.() -]{1,80}$/.test(detail) ? detail : '';

  if (!target) {
    retryButton.disabled = true;
    return;
  }
  retryButton.addEventListener('click', () => {
    clearTimeout(timer);
    saveAttempts(0);
    retry();
  });
  addEventListener('online', retryWhenOnline);
  addEventListener('offline', waitForNetwork);
  if (!navigator.onLine) waitForNetwork();
})();
