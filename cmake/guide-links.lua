-- Links of the user's guide that lead out of it into the sources (the
-- README, CONTRIBUTING.md) become their text alone in the HTML page, which
-- is read where those files are not: links within the page and to the web
-- stay.
function Link(link)
  if link.target:match('^#') or link.target:match('^%a[%w+.-]*:') then
    return link
  end
  return link.content
end
