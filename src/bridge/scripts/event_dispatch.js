(function () {
  const listenersObjectName = __TEMPLATE_listeners_object_name__;
  Object.defineProperty(window, __TEMPLATE_dispatch_function_name__, {
    value: function (eventData, ids) {
      const table = window[listenersObjectName];
      const listeners = (table && table[eventData.event]) || [];
      for (const id of ids) {
        const listener = listeners[id];
        if (listener && listener.handler) {
          eventData.id = id;
          listener.handler(eventData);
        }
      }
    }
  });
})();
