(function () {
  // Members first, so that nothing reachable from the pattern stays mutable.
  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const member = object[name];
      if (member && typeof member === 'object') {
        deepFreeze(member);
      }
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window.__BRIDGE_INTERNALS__, '__BRIDGE_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__)
  });
})();
