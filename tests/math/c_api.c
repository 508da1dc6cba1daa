/* Compiled as C: the numeric headers must be usable from C programs. */
#include "math/angles.h"
#include "math/filter.h"
#include "math/nav.h"
#include "math/pid.h"
#include "math/srecord.h"
#include "math/xmodem.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* 0 when every call behaves; otherwise the number of the first failing check. */
int math_c_api_check(void)
{
    /* The checks run in order and stop at the first failure, so a returned 5 means the first four
       passed. */
    filter_biquad_s *biquad;
    pid_s pid;
    goertzel_s goertzel;
    srecord_s record;
    xmodem_transfer_s transfer;
    nav_gps_s site = {45.0, 10.0, 100.0};
    nav_enu_s enu;
    const char *line = "S5030003F9";
    double y = 0.0;
    int i;

    /* From 350 to 10 the short way crosses zero, giving 20 and not -340. */
    if (fabs(angleDelta(10.0, 350.0) - 20.0) > 1e-9)
        return 1;
    /* The lower bound lifts -1 to 1, and the excluded upper bound 360 folds back to 0. */
    if (clamp(-1.0, 1.0, 2.0) != 1.0 || wrapTo(360.0, 0.0, 360.0) != 0.0)
        return 2;
    /* The interval from 350 to 20 runs through zero, so 10 lies inside it. */
    if (!isInLimits(10.0, 350.0, 20.0) || fabs(degrees_to_radians(180.0) - 3.141592653589793) > 1e-15)
        return 3;

    biquad = filter_biquad_init_lpf(5.0, 50.0);
    if (!biquad)
        return 4;
    for (i = 0; i < 200; ++i)
        y = filter_biquad_compute(biquad, 1.0);
    /* The caller owns the state; releasing it before the check keeps the failing return from
       leaking it. */
    free(biquad);
    if (fabs(y - 1.0) > 1e-9)
        return 5;

    /* With 8 samples at rate 8, frequency 1 falls on bin 1. */
    goertzel_init(&goertzel, 8, 1.0, 8.0);
    if (goertzel_execute(&goertzel, 1.0) != &goertzel)
        return 6;

    pid_init(&pid, 2.0, 0.0, 0.0, 0.0, 10.0);
    if (pid_execute(&pid, 3.0, 1.0) != 6.0 || pid_output(&pid) != 6.0)
        return 7;

    enu = nav_gps_to_enu(site, site);
    if (fabs(enu.east) > 1e-6 || fabs(enu.north) > 1e-6 || fabs(enu.up) > 1e-6)
        return 8;

    if (srecord_parse(line, (int)strlen(line), &record) != SRECORD_OK || record.address != 3)
        return 9;

    xmodem_transfer_init(&transfer, 1, 2);
    if (transfer.block != 1 || transfer.fill != 0)
        return 10;
    return 0;
}
