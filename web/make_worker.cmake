# Writes the service worker (sw.js) from sw.js.in: the list of the site's
# files it caches and a cache name from a hash of their content.
# Variables: SITE_DIR, TEMPLATE, OUTPUT, FILES (the site's file names).
set(hashes "")
set(quoted "'./'")
foreach(name IN LISTS FILES)
  file(SHA256 ${SITE_DIR}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND quoted ", '${name}'")
endforeach()
string(SHA256 site_hash "${hashes}")
string(SUBSTRING ${site_hash} 0 16 SITE_HASH)
set(SITE_FILES ${quoted})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
