// platform/web/page.hpp: what the game asks of the page it runs in (index.html and the
// page script, pre.js): the page's size, the network's state, a new tab, the saved files'
// copy in IndexedDB, the text entry elements, the browser's Back, the end of the game.
#pragma once
#include <string>
#include <vector>

namespace gv::web::page {

/// The page's viewport, CSS pixels.
int viewportWidth();
int viewportHeight();
/// navigator.onLine: false when the browser knows it has no network.
bool online();
/// Opens a web address in a new tab, with no way back to this page (noopener).
void openInNewTab(const std::string& url);
/// Copies the files of the data directory to IndexedDB (now, or as soon as the copy under way
/// ends), so that a closed tab keeps what was saved.
void saveFiles();
/// The page's origin ("https://example.org"), where the service that served the page answers.
std::string origin();
/// How many times the browser's Back was used since the last call.
int takeBacks();
/// Where the page's query string gives `name=value`, the value (URL-decoded); else empty.
std::string query(const std::string& name);
/// Shows that the game ended, with a way to play again (a reload).
void showEnded();
/// The time of the page's clock, milliseconds (performance.now()).
double now();

/// The text entry elements of a text dialog: one input element a field, laid over the field
/// the canvas draws, so that a tap on it brings up a phone's keyboard.
struct EntryField {
    std::string value;
    bool secret = false;             ///< a password: typed as one
    int x = 0, y = 0, w = 0, h = 0;  ///< canvas pixels
};
/// Opens the elements for a dialog's fields and focuses `focus`.
void entryOpen(const std::vector<EntryField>& fields, int focus);
/// Moves them where the fields are now (the canvas changed size).
void entryPlace(const std::vector<EntryField>& fields);
/// What element i holds now.
std::string entryValue(int i);
/// The element with the focus, or -1.
int entryFocused();
/// Focuses element i.
void entryFocus(int i);
/// Enter (1) or Escape (2) pressed in an element since the last call; 0 for neither.
int entryTakeAction();
/// Hides the elements and gives the keyboard back to the canvas.
void entryClose();

}  // namespace gv::web::page
