# Builds the page with Vite and embeds the result into the plug-in as the
# resource set velorin_web_resources (namespace WebResources): index.html,
# the page script and style sheet, the framework's page module bundled into
# index2.js, and the two images that the build copies from webui/public
# (drawn by webui/tools/drawImages.js). Included by editor/CMakeLists.txt, so
# that the generated files and the resource set live in one directory scope.

find_program(VELORIN_NODE node REQUIRED)
find_program(VELORIN_NPM npm REQUIRED)

set(VELORIN_WEBUI_DIR ${CMAKE_SOURCE_DIR}/webui)
set(VELORIN_PAGE_OUT ${CMAKE_CURRENT_BINARY_DIR}/page)
set(velorin_framework_module ${JUCE_DIR}/modules/juce_gui_extra/native/javascript/index.js)

# npm ci only when node_modules is missing or older than the lockfile: npm
# writes node_modules/.package-lock.json on every install. The browser tests
# drive Debian's Chromium, so no install may download a browser.
set(velorin_node_modules_stamp ${VELORIN_WEBUI_DIR}/node_modules/.package-lock.json)
add_custom_command(OUTPUT ${velorin_node_modules_stamp}
    COMMAND ${CMAKE_COMMAND} -E env PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 ${VELORIN_NPM} ci --no-audit --no-fund --prefer-offline --loglevel=error
    DEPENDS ${VELORIN_WEBUI_DIR}/package.json ${VELORIN_WEBUI_DIR}/package-lock.json
    WORKING_DIRECTORY ${VELORIN_WEBUI_DIR}
    COMMENT "Installing the page's packages (npm ci)"
    VERBATIM)

file(GLOB_RECURSE velorin_page_sources CONFIGURE_DEPENDS ${VELORIN_WEBUI_DIR}/src/* ${VELORIN_WEBUI_DIR}/public/*)
set(velorin_vite ${VELORIN_WEBUI_DIR}/node_modules/vite/bin/vite.js)
set(VELORIN_PAGE_FILES
    ${VELORIN_PAGE_OUT}/index.html
    ${VELORIN_PAGE_OUT}/assets/index.js
    ${VELORIN_PAGE_OUT}/assets/index.css
    ${VELORIN_PAGE_OUT}/index2.js
    ${VELORIN_PAGE_OUT}/pemmo-head.png
    ${VELORIN_PAGE_OUT}/ombrafex-icon.png)
add_custom_command(OUTPUT ${VELORIN_PAGE_FILES}
    COMMAND ${VELORIN_NODE} ${velorin_vite} build --logLevel warn --emptyOutDir --outDir ${VELORIN_PAGE_OUT}
    COMMAND ${CMAKE_COMMAND} -E env VELORIN_FRAMEWORK_MODULE=${velorin_framework_module}
            ${VELORIN_NODE} ${velorin_vite} build --logLevel warn --config vite.framework.config.js
            --outDir ${VELORIN_PAGE_OUT}
    DEPENDS
        ${velorin_node_modules_stamp}
        ${velorin_page_sources}
        ${VELORIN_WEBUI_DIR}/index.html
        ${VELORIN_WEBUI_DIR}/vite.config.js
        ${VELORIN_WEBUI_DIR}/vite.framework.config.js
        ${velorin_framework_module}
        ${JUCE_DIR}/modules/juce_gui_extra/native/javascript/check_native_interop.js
    WORKING_DIRECTORY ${VELORIN_WEBUI_DIR}
    COMMENT "Building the page (Vite)"
    VERBATIM)

juce_add_binary_data(velorin_web_resources
    HEADER_NAME WebResources.h
    NAMESPACE WebResources
    SOURCES ${VELORIN_PAGE_FILES})
