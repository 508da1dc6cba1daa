#pragma once

namespace Veltrane {

// The client's version and the product's part number, as the window title
// shows them ("1.3.2-NVC2000").
constexpr char ClientVersion[] = "1.3.2";
constexpr char ClientPartNumber[] = "NVC2000";

} // namespace Veltrane
