#pragma once

// What wakes the GUI thread on a schedule of the client's own, besides the
// controller's events and the operator's input. Each mechanism is named for
// what it paces; their times are here, in one place.
namespace Veltrane {
namespace GuiPacing {

// The status batch (StatusBatch): the controller's statuses reach the
// status model the first after a quiet spell at once, the rest together at
// most one batch every StatusBatchMs. The status model's latest status is
// thus up to this much older than the stream's.
constexpr int StatusBatchMs = 33;

// The instruments' frame clock (FrameClock): the dials, the track-error
// meter and the RSSI meters repaint together after the GUI thread handled
// something, at most once in three quarters of InstrumentFrameMs and
// within InstrumentFrameMs of it; never while nothing is handled.
constexpr int InstrumentFrameMs = 33;

// The input devices' poll (InputManager): every DevicePollMs while a
// device is attached, drives an axis, the stick's filter has not settled or
// a stop is owed; else every IdleDevicePollMs, only to see a device come.
constexpr int DevicePollMs = 20;
constexpr int IdleDevicePollMs = 500;

} // namespace GuiPacing
} // namespace Veltrane
