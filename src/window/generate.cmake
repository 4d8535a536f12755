# The script every backend adds ahead of the others (window/ipc_script.h).
corvanel_embed_page_scripts(corvanel_core FOLDER ${CMAKE_CURRENT_LIST_DIR}/scripts
                            NAMESPACE corvanel::window HEADER window/ipc_script.h)
