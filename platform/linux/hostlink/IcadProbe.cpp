// The desktop probe is defined in its header: no IntelliCAD runs here.
#include "platform/linux/hostlink/IcadProbe.h"
