#pragma once

#include "common.pb.h"
#include "nv-motion.pb.h"

#include <array>
#include <string>

namespace Veltrane {
namespace Test {

// One simulated pedestal axis: position and velocity under a drive, bounded
// by its velocity, acceleration and position limits. Positions in degrees
// as reported (the encoder less the offset), velocities in degrees per
// second.
struct SimAxis
{
    enum class Drive {
        Hold,     // stand still at target
        Position, // go to target and hold there
        Velocity, // run at commandVelocity
        Follow,   // follow target as it moves (search, track, slave)
    };

    static constexpr int LimitCount = 10; // Motion::LimitType values
    using Limits = std::array<double, LimitCount>;

    static Limits azimuthLimits();
    static Limits elevationLimits();

    explicit SimAxis(const Limits &initialLimits);

    double limit(Norvastile::Proto::Motion::LimitType type) const { return limits[type]; }

    // target clamped to the position limits in force.
    double clampPosition(double target) const;

    void hold();
    void moveTo(double target, double velocity, double accel, double decel);
    void run(double velocity, double accel, double decel);
    // Follow drive; followVelocity is the target's own velocity.
    void follow(double followTarget, double followVelocity);
    // Servo power off: stops at once where it is.
    void brake();

    // Advances by dt seconds.
    void step(double dt);

    AxisOpMode mode = AOM_Standby;
    Drive drive = Drive::Hold;
    double position = 0;
    double velocity = 0;
    double acceleration = 0;
    double target = 0;
    double velocityCommand = 0; // the velocity the drive asked for last
    double feedForward = 0;
    double commandVelocity = 0; // run speed, or top speed of a move (0: profile)
    double commandAccel = 0;    // 0: the axis profile
    double commandDecel = 0;
    double searchCenter = 0;

    double offset = 0;
    double gearInputRevs = 100;
    double gearOutputRevs = 1;
    bool limitsEnabled = true;
    bool autoAcquire = false;
    Limits limits{};

    bool atSoftMin = false;
    bool atSoftMax = false;
    bool atHardMin = false;
    bool atHardMax = false;

private:
    double topSpeed() const;
    double rate(double commanded, Norvastile::Proto::Motion::LimitType profile,
                Norvastile::Proto::Motion::LimitType system) const;
    void applyLimits();
};

} // namespace Test
} // namespace Veltrane
