# The user's guide as one HTML page, made from doc/guide.md by pandoc: the
# picture inside the page, the guide's links into the sources turned into
# plain text (cmake/guide-links.lua), so that it reads whole wherever it is
# copied to.
# tax90_guide_html(OUTPUT): OUTPUT the page to write, with Unix line ends.
function(tax90_guide_html output)
  set(doc ${PROJECT_SOURCE_DIR}/doc)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND pandoc --from=gfm --to=html5 --standalone --self-contained
      --lua-filter=${PROJECT_SOURCE_DIR}/cmake/guide-links.lua
      "--metadata=pagetitle:The tax90 user's guide" --metadata=lang:en --eol=lf
      --output=${output} guide.md
    # The picture's path is read from where the guide is.
    WORKING_DIRECTORY ${doc}
    DEPENDS ${doc}/guide.md ${doc}/tax_chart.svg ${PROJECT_SOURCE_DIR}/cmake/guide-links.lua
    COMMENT "Making the user's guide as HTML"
    VERBATIM)
endfunction()
