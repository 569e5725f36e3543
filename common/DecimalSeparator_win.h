// The user's decimal separator, which the processor diagnostics and the
// real-clock page put in place of the point.
#pragma once

// The first character of the user's decimal separator, read once; "." when
// it cannot be read.
char UserDecimalSeparator();
