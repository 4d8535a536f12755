(function () {
__TEMPLATE_freeze_prototype__
__TEMPLATE_pattern_script__
__TEMPLATE_ipc_script__
__TEMPLATE_core_script__
__TEMPLATE_event_initialization_script__
})();
