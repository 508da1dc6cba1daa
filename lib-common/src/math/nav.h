#pragma once

/* Conversions between WGS-84 geodetic, earth-centred earth-fixed (ECEF), local
 * east-north-up (ENU) and north-east-down (NED) axes and range-azimuth-elevation (RAE).
 * Angles in degrees, distances in metres. Callable from C. */

#include "commonglobal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nav_gps_s {
    double latitude;
    double longitude;
    double altitude; /* above the ellipsoid */
} nav_gps_s;

typedef struct nav_ecef_s {
    double x;
    double y;
    double z;
} nav_ecef_s;

typedef struct nav_enu_s {
    double east;
    double north;
    double up;
} nav_enu_s;

typedef struct nav_ned_s {
    double north;
    double east;
    double down;
} nav_ned_s;

typedef struct nav_rae_s {
    double range;
    double azimuth;   /* 0 .. 360, clockwise from north */
    double elevation; /* -90 .. 270 */
} nav_rae_s;

VELTRANE_COMMON_EXPORT nav_ecef_s nav_gps_to_ecef(nav_gps_s point);
VELTRANE_COMMON_EXPORT nav_gps_s nav_ecef_to_gps(nav_ecef_s point);

/* Rotate an ECEF vector into the local axes at the reference's latitude and longitude. */
VELTRANE_COMMON_EXPORT nav_enu_s nav_ecef_to_enu(nav_ecef_s vector, nav_gps_s reference);
VELTRANE_COMMON_EXPORT nav_ned_s nav_ecef_to_ned(nav_ecef_s vector, nav_gps_s reference);
/* Pointing from the site to the target; the range is their distance. */
VELTRANE_COMMON_EXPORT nav_rae_s nav_ecef_to_rae(nav_ecef_s target, nav_gps_s site);

/* The point relative to the reference, in the reference's local axes. */
VELTRANE_COMMON_EXPORT nav_enu_s nav_gps_to_enu(nav_gps_s point, nav_gps_s reference);
VELTRANE_COMMON_EXPORT nav_ned_s nav_gps_to_ned(nav_gps_s point, nav_gps_s reference);
/* Pointing from the site to the target; the range is their distance. */
VELTRANE_COMMON_EXPORT nav_rae_s nav_gps_to_rae(nav_gps_s target, nav_gps_s site);

VELTRANE_COMMON_EXPORT nav_ned_s nav_enu_to_ned(nav_enu_s enu);
VELTRANE_COMMON_EXPORT nav_enu_s nav_ned_to_enu(nav_ned_s ned);
/* Direction of a unit vector; the range is 1. */
VELTRANE_COMMON_EXPORT nav_rae_s nav_enu_to_rae(nav_enu_s unit);
VELTRANE_COMMON_EXPORT nav_rae_s nav_ned_to_rae(nav_ned_s unit);
VELTRANE_COMMON_EXPORT nav_enu_s nav_rae_to_enu(nav_rae_s rae);
VELTRANE_COMMON_EXPORT nav_ned_s nav_rae_to_ned(nav_rae_s rae);

#ifdef __cplusplus
}
#endif
