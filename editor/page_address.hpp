#pragma once

namespace tolvane {

// The embedded editor page as a data address: "data:text/html;charset=utf-8;base64," followed by
// the Base64 of the whole document. Any thread; the text stays valid for the life of the program.
const char* pageDataAddress();

}  // namespace tolvane
