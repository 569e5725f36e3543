// The one temperature conversion: the applet's display unit and the
// service's TjMax line both show degrees Fahrenheit through it.
#pragma once

inline double CelsiusToFahrenheit(double celsius) { return celsius * 9 / 5 + 32; }
