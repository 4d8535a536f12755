// Sends clicks on links that leave the page for a new window (target _blank,
// or a click with control or shift held) to the desktop's opener instead of
// a new web-view window. Same-origin links and other schemes stay with the page.
(function () {
  var externalProtocols = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var path = event.composedPath();
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        anchor = node;
        break;
      }
    }
    if (!anchor || !anchor.href) {
      return;
    }
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) {
      return;
    }
    var url = new URL(anchor.href);
    if (url.origin === window.location.origin || externalProtocols.indexOf(url.protocol) === -1) {
      return;
    }
    event.preventDefault();
    window.__BRIDGE_INTERNALS__.invoke('plugin:opener|open_url', { url: url });
  });
})();
