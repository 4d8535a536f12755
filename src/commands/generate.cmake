# The opener's page script (commands/opener/link_click_script.h).
corvanel_embed_page_scripts(corvanel_core FOLDER ${CMAKE_CURRENT_LIST_DIR}/opener/scripts
                            NAMESPACE corvanel::commands::scripts HEADER commands/opener/link_click_script.h)
