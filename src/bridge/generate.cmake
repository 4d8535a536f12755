# The bridge's page scripts (bridge/embedded_scripts.h).
corvanel_embed_page_scripts(corvanel_core FOLDER ${CMAKE_CURRENT_LIST_DIR}/scripts
                            NAMESPACE corvanel::bridge::scripts HEADER bridge/embedded_scripts.h)
