// Sends request messages to the host. The invoke key lives only in this
// closure: no global holds it, no function's source text shows it, and it
// passes through nothing a page can replace. This script runs before every
// script of the page, so what it sends the key with is taken here, as the
// engine made it, and the key travels only in objects without a prototype,
// which no getter or method of the page's can read.
(function () {
  const invokeKey = __TEMPLATE_invoke_key__;
  const processIpcMessage = __TEMPLATE_process_ipc_message_fn__;
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;

  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const send = Function.prototype.bind.call(window.fetch, window);
  const postToHost = window.ipc.postMessage;
  const bare = Object.create.bind(null, null);
  const EngineHeaders = Headers;
  const forEachHeader = uncurry(Headers.prototype.forEach);
  const textBefore = uncurry(String.prototype.slice);
  // The web message's last member, written once: the key is Z85, which
  // needs no escape in JSON.
  const keyMember = ',"__BRIDGE_INVOKE_KEY__":' + JSON.stringify(invokeKey) + '}';

  // Set once the custom scheme has failed; the document then keeps to web
  // messages until it is reloaded.
  let customProtocolIpcFailed = false;

  // Every command may use the custom scheme on Windows; elsewhere only the
  // channel-data fetch would.
  function canUseCustomProtocol(cmd) {
    return osName === 'windows' || cmd === fetchChannelDataCommand;
  }

  // The page's own headers, read before the key joins them, then the
  // bridge's, which win over any of the page's of the same name.
  function requestHeaders(options, contentType, callback, error) {
    const headers = bare();
    forEachHeader(new EngineHeaders((options && options.headers) || {}), function (value, name) {
      headers[name] = value;
    });
    headers['content-type'] = contentType;
    headers['bridge-callback'] = String(callback);
    headers['bridge-error'] = String(error);
    headers['bridge-invoke-key'] = invokeKey;
    return headers;
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message;

    if (!customProtocolIpcFailed && canUseCustomProtocol(cmd)) {
      const { contentType, data } = processIpcMessage(payload);
      const request = bare();
      request.method = 'POST';
      request.body = data;
      request.headers = requestHeaders(options, contentType, callback, error);

      send(window.__BRIDGE_INTERNALS__.convertFileSrc(cmd, 'ipc'), request)
        .then(function (response) {
          const id = response.headers.get('Bridge-Response') === 'ok' ? callback : error;
          const contentTypeHeader = response.headers.get('Content-Type') || '';
          const mediaType = contentTypeHeader.split(',')[0].trim();
          let body;
          if (mediaType === 'application/json') {
            body = response.json();
          } else if (mediaType === 'text/plain') {
            body = response.text();
          } else {
            body = response.arrayBuffer();
          }
          return body.then(function (value) {
            const slot = window['_' + id];
            if (typeof slot === 'function') {
              slot(value);
            } else {
              console.warn(
                "[BRIDGE] Couldn't find callback id " + id +
                ' in window. This might happen when the app is reloaded while ' +
                __TEMPLATE_host_side_name__ + ' is running an asynchronous operation.'
              );
            }
          });
        })
        .catch(function (failure) {
          console.warn('IPC custom protocol failed, Bridge will now use the postMessage interface instead', failure);
          customProtocolIpcFailed = true;
          sendIpcMessage(message);
        });
    } else {
      // Everything but the key is encoded as the page's values ask; the key
      // is joined to the text after that, as its last member.
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: Object.assign({}, options, { customProtocolIpcBlocked: customProtocolIpcFailed }),
        payload
      });
      postToHost(textBefore(data, 0, -1) + keyMember);
    }
  }

  Object.defineProperty(window.__BRIDGE_INTERNALS__, 'postMessage', { value: sendIpcMessage });
})();
