# Run after the framework's helper has written the LV2 bundle's manifest: copies the
# pedal's own description into the bundle and lists it in the manifest, once.
#   cmake -DBUNDLE=<dir> -DDESCRIPTION=<ttl file> -DURI=<plug-in URI> -P ExtendManifest.cmake
get_filename_component(name "${DESCRIPTION}" NAME)
file(COPY "${DESCRIPTION}" DESTINATION "${BUNDLE}")

set(manifest "${BUNDLE}/manifest.ttl")
file(READ "${manifest}" text)
set(reference "<${URI}> <http://www.w3.org/2000/01/rdf-schema#seeAlso> <${name}> .")
string(FIND "${text}" "${reference}" at)
if(at EQUAL -1)
    file(APPEND "${manifest}" "\n${reference}\n")
endif()
