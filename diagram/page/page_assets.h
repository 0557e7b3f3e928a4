// The page's own files, page.html, page.css and page.js, built into the program (embed.cmake
// turns them into page_assets.cpp), so that the page needs nothing beside the program.
#ifndef TRACED_GRID_DIAGRAM_PAGE_ASSETS_H
#define TRACED_GRID_DIAGRAM_PAGE_ASSETS_H

#include <string>

namespace page::assets {

std::string Page();    // page.html: the document, with @STYLE@, @DATA@, @SCRIPT@ and @LINES@
std::string Style();   // page.css
std::string Script();  // page.js

}  // namespace page::assets

#endif  // TRACED_GRID_DIAGRAM_PAGE_ASSETS_H
