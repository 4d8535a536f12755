// The page shown in place of a page whose web view failed again and again.
// It reads the page it stands in for from its own address, shows it as text
// only, and loads it again when asked.
(() => {
  'use strict';

  const params = new URLSearchParams(location.search);
  // As the main document, the host lets this page in only at the address it
  // made for the page that stopped; inside a frame nothing vouches for the
  // query, so the page only shows it.
  const framed = window.top !== window;
  const shownTarget = webAddress(params.get('url'));
  const target = framed ? null : shownTarget;

  const element = (id) => document.getElementById(id);
  const retryButton = element('retry');

  // Only a web address is loaded again: anything else in the parameter
  // (a script URL, say) is never navigated to.
  function webAddress(text) {
    if (!text) return null;
    try {
      const url = new URL(text);
      return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
    } catch {
      return null;
    }
  }

  if (shownTarget) element('message').textContent = `${shownTarget.host} stopped working.`;
  if (!target) {
    retryButton.disabled = true;
    return;
  }
  retryButton.addEventListener('click', () => {
    retryButton.disabled = true;
    element('status').textContent = 'Starting again…';
    location.replace(target.href);
  });
})();
