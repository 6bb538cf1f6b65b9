#pragma once
// The colours of the touch windows, by role. Each is a string literal, so a
// style sheet is written as one literal with the roles spliced in:
//   QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";}")
// and QColor(TOUCH_TEXT) gives the colour itself. A window that needs a
// colour of its own keeps it beside its controls; one that two windows share
// belongs here.

// ---------------------------------------------------------------- the kit
#define TOUCH_PRIMARY "#0967ce"          // title bars, main actions, focus frames
#define TOUCH_PRIMARY_PRESSED "#06519f"
#define TOUCH_PAGE "#eef2f7"             // window background
#define TOUCH_WHITE "#ffffff"            // keys, edits, text on coloured faces
#define TOUCH_TEXT "#1f2937"             // text
#define TOUCH_BORDER "#c9d3df"           // frames of keys, edits and panels
#define TOUCH_KEY_PRESSED "#dbe8f8"
#define TOUCH_SECONDARY "#8a96a3"        // grey action buttons
#define TOUCH_SECONDARY_PRESSED "#6b7682"
#define TOUCH_WARN "#f29a38"             // orange keys (backspace)
#define TOUCH_WARN_PRESSED "#d9801f"
#define TOUCH_ACCENT "#c9648c"           // the buttons of the program's own boxes
#define TOUCH_FIGURE "#d11a2a"           // the figure a dialog asks for, red
#define TOUCH_CLOSE_PRESSED "#bcd6f5"    // the close glyph of a title bar, pressed

// ---------------------------------------------------------------- the ordering screen
#define TOUCH_ORDER_BLUE "rgb(8,156,239)"          // its buttons, headings and code box
#define TOUCH_ORDER_BLUE_PRESSED "rgb(5,112,176)"
#define TOUCH_ORDER_BLUE_EMPTY "rgb(139,201,240)"  // a category button without a category
#define TOUCH_ORDER_BLUE_VEIL "rgba(8,156,239,50)" // a tile pressed
#define TOUCH_CHECKOUT "rgb(230,165,189)"          // the checkout button, the chosen row's frame
#define TOUCH_CHECKOUT_PRESSED "rgb(205,128,158)"
#define TOUCH_KEY_DOWN "rgb(206,232,250)"          // a keypad key pressed
#define TOUCH_SCREEN_BACK "#1d2733"      // around the design surface
#define TOUCH_PANEL "#e8edf3"            // behind the screen's regions
#define TOUCH_REGION_BORDER "#c5d1de"    // frames of regions and tiles
#define TOUCH_ROW_BORDER "#d3dbe4"       // the lines between order rows
#define TOUCH_KEY_TEXT "#24303c"         // keypad captions
#define TOUCH_KEY_BORDER "#b9c6d4"
#define TOUCH_FN_KEY "#dfe7f0"           // keypad function keys, the category bar
#define TOUCH_CHECKOUT_TEXT "#5a1230"    // on the pink checkout button
#define TOUCH_DELETE "#e4546a"           // the delete glyph of an order row
#define TOUCH_DELETE_PRESSED "#b83447"
#define TOUCH_TOTALS "#fff7e0"           // the totals row
#define TOUCH_TOTALS_BORDER "#e8d9a8"
#define TOUCH_TOTALS_TEXT "#5d4a12"
#define TOUCH_PAGER "#eef3f8"            // the pager under the rows
#define TOUCH_LAST_BILL "#fff0f5"        // the last bill's panel
#define TOUCH_LAST_BILL_TEXT "#8e2350"
#define TOUCH_INFO_PANEL "#f6f9fc"       // time, bill number, cashier...
#define TOUCH_INFO_CAPTION "#6b7b8c"
#define TOUCH_ORDER_TEXT "#1b2631"       // names and values on the screen
#define TOUCH_PRICE "#e0452b"            // prices on the tiles
#define TOUCH_AMOUNT "#c0392b"           // amounts of rows and totals
#define TOUCH_ROW_NUMBER "#5d6d7e"
#define TOUCH_LINE_NOTE "#7b8a99"        // the notes under a row's name
#define TOUCH_LINE_DISCOUNT "#d35400"
#define TOUCH_SENT "#2e8b57"             // the "已送厨" tag of a row already in the kitchen

// ---------------------------------------------------------------- shared by several windows
#define TOUCH_TEXT_MUTED "#4b5563"       // captions, units, status lines
#define TOUCH_TEXT_SOFT "#6b7280"        // hints beside a field
#define TOUCH_SLATE "#5b6b7f"            // page buttons, notes
#define TOUCH_FIELD_BORDER "#b8c4d4"     // combo boxes and group frames of the editors
#define TOUCH_GRID_LINE "#e1e6ee"        // the lines of a grid
#define TOUCH_GRID_HEADER "#e8eef6"      // a grid's header
#define TOUCH_GRID_HEADER_BORDER "#d7dde5"
#define TOUCH_SELECTION "#cfe3fb"        // the chosen row, a pressed light button
#define TOUCH_DANGER "#e53935"           // refunds, sold-out, deleting
#define TOUCH_DANGER_PRESSED "#b71c1c"
#define TOUCH_GO "#43a047"               // stock and setting actions
#define TOUCH_GO_DARK "#2e7d32"          // pressed, the change due
