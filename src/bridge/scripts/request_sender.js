// Sends request messages to the host. The invoke key lives only in this
// closure: no global holds it and no function's source text shows it.
(function () {
  const invokeKey = __TEMPLATE_invoke_key__;
  const processIpcMessage = __TEMPLATE_process_ipc_message_fn__;
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;

  // Set once the custom scheme has failed; the document then keeps to web
  // messages until it is reloaded.
  let customProtocolIpcFailed = false;

  // Every command may use the custom scheme on Windows; elsewhere only the
  // channel-data fetch would.
  function canUseCustomProtocol(cmd) {
    return osName === 'windows' || cmd === fetchChannelDataCommand;
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message;

    if (!customProtocolIpcFailed && canUseCustomProtocol(cmd)) {
      const { contentType, data } = processIpcMessage(payload);
      const headers = new Headers((options && options.headers) || {});
      headers.set('Content-Type', contentType);
      headers.set('Bridge-Callback', String(callback));
      headers.set('Bridge-Error', String(error));
      headers.set('Bridge-Invoke-Key', invokeKey);

      fetch(window.__BRIDGE_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers
      })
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
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: Object.assign({}, options, { customProtocolIpcBlocked: customProtocolIpcFailed }),
        payload,
        __BRIDGE_INVOKE_KEY__: invokeKey
      });
      window.ipc.postMessage(data);
    }
  }

  Object.defineProperty(window.__BRIDGE_INTERNALS__, 'postMessage', { value: sendIpcMessage });
})();
