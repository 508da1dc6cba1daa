/*
 * Moves one simulated axis in discrete time steps. The command methods only record a drive, a
 * target and the rates; step() turns them into motion. It picks a wanted velocity from the drive,
 * brings the real velocity toward it within the acceleration or deceleration at hand, integrates
 * the position and then bounds it by the limits. The state is plain members without a lock, so
 * callers on several threads must serialize their calls.
 */
#include "simaxis.h"

#include <algorithm>
#include <cmath>

namespace Veltrane {
namespace Test {

using namespace Norvastile::Proto::Motion;

namespace {

// Follow drive: velocity per degree of error, on top of the target's own.
constexpr double FollowGain = 2.0;

double clampTo(double value, double bound)
{
    // bound is a magnitude and must not be negative: a bound of -5 would turn every value into 5.
    return std::max(-bound, std::min(bound, value));
}

} // namespace

// The axis rates are half the system's, so a move without a speed of its own runs at 10 while a
// command may ask for up to 20.
SimAxis::Limits SimAxis::azimuthLimits()
{
    Limits l{};
    l[SoftPositionPositive] = 270;
    l[SoftPositionNegative] = -270;
    l[HardPositionPositive] = 275;
    l[HardPositionNegative] = -275;
    l[SystemMaxVelocity] = 20;
    l[SystemMaxAccel] = 20;
    l[SystemMaxDecel] = 40;
    l[AxisMaxVelocity] = 10;
    l[AxisMaxAccel] = 10;
    l[AxisMaxDecel] = 20;
    return l;
}

SimAxis::Limits SimAxis::elevationLimits()
{
    Limits l{};
    l[SoftPositionPositive] = 92;
    l[SoftPositionNegative] = -2;
    l[HardPositionPositive] = 95;
    l[HardPositionNegative] = -5;
    l[SystemMaxVelocity] = 10;
    l[SystemMaxAccel] = 10;
    l[SystemMaxDecel] = 20;
    l[AxisMaxVelocity] = 5;
    l[AxisMaxAccel] = 5;
    l[AxisMaxDecel] = 10;
    return l;
}

SimAxis::SimAxis(const Limits &initialLimits) : limits(initialLimits) {}

double SimAxis::clampPosition(double value) const
{
    // The hard limits hold in both cases; the soft ones can only narrow them. With the azimuth
    // limits, 300 becomes 270, or 275 once limitsEnabled is off.
    double low = limits[HardPositionNegative];
    double high = limits[HardPositionPositive];
    if (limitsEnabled) {
        low = std::max(low, limits[SoftPositionNegative]);
        high = std::min(high, limits[SoftPositionPositive]);
    }
    if (low > high)
        return position; // contradictory limits: stay
    return std::max(low, std::min(high, value));
}

void SimAxis::hold()
{
    drive = Drive::Hold;
    // The velocity stays as it is, so a moving axis still brakes over the next steps; the zeroed
    // rates make it brake with the profile's deceleration.
    target = position;
    commandAccel = 0;
    commandDecel = 0;
}

void SimAxis::moveTo(double to, double topVelocity, double accel, double decel)
{
    drive = Drive::Position;
    target = clampPosition(to);
    commandVelocity = topVelocity;
    commandAccel = accel;
    commandDecel = decel;
}

void SimAxis::run(double runVelocity, double accel, double decel)
{
    drive = Drive::Velocity;
    target = position;
    // The sign gives the direction. Zero is a real command here and does not fall back to the
    // profile speed as it does for a move.
    commandVelocity = runVelocity;
    commandAccel = accel;
    commandDecel = decel;
}

void SimAxis::follow(double followTarget, double followVelocity)
{
    // Only on entry, so that rates of an earlier move do not carry over while repeated calls just
    // refresh the target.
    if (drive != Drive::Follow) {
        commandVelocity = 0;
        commandAccel = 0;
        commandDecel = 0;
    }
    drive = Drive::Follow;
    target = clampPosition(followTarget);
    feedForward = followVelocity;
}

void SimAxis::brake()
{
    // hold() alone would let the axis coast to a stop; clearing the velocity as well makes it
    // stand still without a braking phase.
    hold();
    velocity = 0;
    acceleration = 0;
    velocityCommand = 0;
}

double SimAxis::topSpeed() const
{
    const double system = limits[SystemMaxVelocity];
    // For the azimuth limits a commanded 15 stays 15, 30 is cut to 20, and 0 or less gives the
    // profile's 10.
    const double wanted = commandVelocity > 0 ? commandVelocity : limits[AxisMaxVelocity];
    return std::max(0.0, std::min(system, wanted));
}

// A commanded rate, or the axis profile's when none was given, never above
// the system maximum.
double SimAxis::rate(double commanded, LimitType profile, LimitType system) const
{
    const double wanted = commanded > 0 ? commanded : limits[profile];
    return std::max(0.0, std::min(limits[system], wanted));
}

void SimAxis::step(double dt)
{
    // A zero dt would divide by zero in the acceleration below.
    if (dt <= 0)
        return;

    const double speed = topSpeed();
    const double accel = rate(commandAccel, AxisMaxAccel, SystemMaxAccel);
    const double decel = rate(commandDecel, AxisMaxDecel, SystemMaxDecel);

    double wanted = 0;
    switch (drive) {
    case Drive::Hold:
        break;
    case Drive::Velocity:
        wanted = clampTo(commandVelocity, limits[SystemMaxVelocity]);
        break;
    case Drive::Position: {
        const double distance = target - position;
        // Fast enough to stop at the target with the deceleration at hand.
        const double braking = std::sqrt(2 * std::max(decel, 1e-3) * std::abs(distance));
        // From v * v = 2 * a * d: at a deceleration of 20, 0.1 degree to go allows 2 degrees per
        // second, while 10 degrees would allow 20 and is capped by speed. copysign points it at
        // the target.
        wanted = std::copysign(std::min(speed, braking), distance);
        break;
    }
    case Drive::Follow:
        // With the target moving at 3 and 1.5 degrees ahead, the axis is asked for 3 + 2 * 1.5 =
        // 6.
        wanted = clampTo(feedForward + FollowGain * (target - position), limits[SystemMaxVelocity]);
        break;
    }
    velocityCommand = wanted;

    // A reversal counts as slowing down: from 5 to -8 the product is negative, so decel applies
    // until the velocity has changed sign. Starting from rest gives zero and uses accel.
    const bool speedingUp = std::abs(wanted) > std::abs(velocity) && wanted * velocity >= 0;
    const double change = clampTo(wanted - velocity, (speedingUp ? accel : decel) * dt);
    const double before = position;
    velocity += change;
    acceleration = change / dt;
    position += velocity * dt;

    if (drive == Drive::Position) {
        // Opposite signs, or a zero, mean that this step reached or crossed the target: from 9.9
        // to 10.05 with the target at 10. Snapping to it keeps the axis from swinging around the
        // target.
        const bool passed = (before - target) * (position - target) <= 0;
        if (passed) {
            position = target;
            velocity = 0;
            drive = Drive::Hold;
        }
    } else if (drive == Drive::Hold) {
        target = position; // comes to rest where the braking ends
    }
    applyLimits();
}

void SimAxis::applyLimits()
{
    const double hardMin = limits[HardPositionNegative];
    const double hardMax = limits[HardPositionPositive];
    const double softMin = limits[SoftPositionNegative];
    const double softMax = limits[SoftPositionPositive];

    auto stopAt = [this](double bound, bool below) {
        // Only outward velocity is cancelled, so an axis at a limit can still drive back inside.
        if (below ? position < bound : position > bound) {
            position = bound;
            if (below ? velocity < 0 : velocity > 0)
                velocity = 0;
        }
    };
    // A contradictory pair is skipped, as pinning to both ends would make the position jump. The
    // hard pair comes last and so wins over the soft one.
    if (limitsEnabled && softMin <= softMax) {
        stopAt(softMin, true);
        stopAt(softMax, false);
    }
    if (hardMin <= hardMax) {
        stopAt(hardMin, true);
        stopAt(hardMax, false);
    }

    // Evaluated after the pinning, which leaves the position exactly on the bound; hence the
    // comparisons include equality.
    atSoftMin = limitsEnabled && position <= softMin;
    atSoftMax = limitsEnabled && position >= softMax;
    atHardMin = position <= hardMin;
    atHardMax = position >= hardMax;
}

} // namespace Test
} // namespace Veltrane
