(function () {
  const internals = window.__BRIDGE_INTERNALS__;
  const protocolScheme = __TEMPLATE_protocol_scheme__;

  // Random ids, drawn again while the id's slot is taken: with thousands of
  // calls in flight two would otherwise share a slot, and one call would
  // get the other's answer or none. One array, private to this script, is
  // filled for every draw: making a new one each time costs a call about as
  // much as the draw itself.
  const idDraw = new Uint32Array(1);
  function uid() {
    let identifier;
    do {
      identifier = window.crypto.getRandomValues(idDraw)[0];
    } while (Reflect.getOwnPropertyDescriptor(window, '_' + identifier) !== undefined);
    return identifier;
  }

  Object.defineProperty(internals, 'convertFileSrc', {
    value: function (filePath, protocol = 'asset') {
      return protocolScheme + '://' + protocol + '.localhost/' + encodeURIComponent(filePath);
    }
  });

  Object.defineProperty(internals, 'transformCallback', {
    value: function (callback, once) {
      const identifier = uid();
      const slot = '_' + identifier;
      Object.defineProperty(window, slot, {
        value: function (result) {
          if (once) {
            Reflect.deleteProperty(window, slot);
          }
          return callback && callback(result);
        },
        writable: false,
        configurable: true
      });
      return identifier;
    }
  });

  // Calls made before the dispatcher exists wait here, in order.
  const pendingActions = [];
  let waitingForIpc = false;
  function hasIpc() {
    return Object.prototype.hasOwnProperty.call(internals, 'ipc');
  }
  function runWhenIpcIsReady() {
    if (hasIpc()) {
      for (const action of pendingActions.splice(0)) {
        action();
      }
    } else {
      setTimeout(runWhenIpcIsReady, 50);
    }
  }

  Object.defineProperty(internals, 'invoke', {
    value: function (cmd, payload = {}, options) {
      return new Promise(function (resolve, reject) {
        const callback = internals.transformCallback(function (result) {
          resolve(result);
          Reflect.deleteProperty(window, '_' + error);
        }, true);
        const error = internals.transformCallback(function (failure) {
          reject(failure);
          Reflect.deleteProperty(window, '_' + callback);
        }, true);
        const action = function () {
          internals.ipc({ cmd, callback, error, payload, options });
        };
        if (hasIpc()) {
          action();
        } else {
          pendingActions.push(action);
          if (!waitingForIpc) {
            waitingForIpc = true;
            runWhenIpcIsReady();
          }
        }
      });
    }
  });
})();
