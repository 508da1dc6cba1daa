#!/usr/bin/env python3
"""The layering check fails on a small tree with upward includes, quoted and
bracketed, and one QCustomPlot include below the widgets, naming each, and
passes without them."""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def run(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, "client/ui/view.h", '#include "state/model.h"\n#include "widgets/dial.h"\n')
        write(root, "client/state/model.h",
              '#include "rpc/channel.h"\n#include <QObject>\n#include <rpc/call.h>\n'
              "#include <grpcpp/grpcpp.h>\n#include <sys/socket.h>\n#include <math.h>\n")
        write(root, "client/rpc/call.h", "")
        write(root, "client/state/scopemodel.cpp", "#include <qcustomplot.h>\n")
        write(root, "client/widgets/dial.h", "#include <qcustomplot.h>\n")
        write(root, "client/rpc/channel.h", '#include "math/angles.h"\n#include "nv-auth.pb.h"\n')
        write(root, "lib-common/src/math/angles.h", '#include "commonglobal.h"\n')
        write(root, "lib-common/src/commonglobal.h", "")
        write(root, "lib-common/src/devicemanager/drivers/moog/moog.h",
              '#include "devicemanager/ipacket.h"\n#include "devicemanager/drivers/vendorbinding_p.h"\n')
        write(root, "lib-common/src/devicemanager/ipacket.h", "")
        # The files straight in drivers/ are one folder: they include each other.
        write(root, "lib-common/src/devicemanager/drivers/vendorbinding_p.h",
              '#include "devicemanager/drivers/vendorcall.h"\n#include <devicemanager/drivers/vendorcall.h>\n'
              '#include "vendorcall.h"\n')
        write(root, "lib-common/src/devicemanager/drivers/vendorcall.h", "#include <QtGlobal>\n")
        code, out = run(root)
        if code != 0:
            failures.append("a clean tree fails:\n" + out)

        write(root, "client/rpc/auth.cpp",
              '#include "rpc/channel.h"\n#include "state/model.h"\n#include <ui/view.h>\n')
        write(root, "client/services/track.cpp", "#include <qcustomplot.h>\n")
        write(root, "lib-common/src/nmea/device.cpp", '#include "math/angles.h"\n')
        write(root, "lib-common/src/devicemanager/manager.cpp",
              '#include "devicemanager/drivers/moog/moog.h"\n')
        write(root, "lib-common/src/math/filter.cpp", "#include <math.h>\n#include <devicemanager/ipacket.h>\n")
        write(root, "lib-common/src/devicemanager/drivers/vendorlog_p.h",
              "#include <devicemanager/drivers/moog/moog.h>\n")
        code, out = run(root)
        expected = [
            'client/rpc/auth.cpp:2: client/rpc includes "state/model.h" of client/state',
            "client/rpc/auth.cpp:3: client/rpc includes <ui/view.h> of client/ui",
            "client/services/track.cpp:1: client/services includes <qcustomplot.h>",
            'lib-common/src/nmea/device.cpp:1: lib-common/src/nmea includes "math/angles.h" of lib-common/src/math',
            'lib-common/src/devicemanager/manager.cpp:1: lib-common/src/devicemanager includes '
            '"devicemanager/drivers/moog/moog.h" of lib-common/src/devicemanager/drivers/moog',
            "lib-common/src/math/filter.cpp:2: lib-common/src/math includes <devicemanager/ipacket.h> "
            "of lib-common/src/devicemanager",
            "lib-common/src/devicemanager/drivers/vendorlog_p.h:1: lib-common/src/devicemanager/drivers "
            "includes <devicemanager/drivers/moog/moog.h> of lib-common/src/devicemanager/drivers/moog",
        ]
        if code == 0:
            failures.append("a tree with upward includes passes")
        for line in expected:
            if line not in out:
                failures.append("not named: " + line + "\nin:\n" + out)
        if out.count("\n") != len(expected) + 1:
            failures.append(f"more than the {len(expected)} problems named:\n" + out)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
