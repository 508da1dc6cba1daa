#!/bin/sh
# Runs a test program on an X server of three screens whose device pixel
# ratios are 1, 1.5 and 2. RandR is off so that each screen has a name of
# its own (":N.0", ":N.1", ":N.2"), which the scale factors go by.
exec xvfb-run --auto-servernum \
  --server-args="-screen 0 1280x1024x24 -screen 1 1280x1024x24 -screen 2 1280x1024x24 -extension RANDR" \
  env QT_QPA_PLATFORM=xcb QT_SCREEN_SCALE_FACTORS="1;1.5;2" "$@"
