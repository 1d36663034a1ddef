// The program's one line and the link over it. Nothing in link or acquisition reaches for them:
// the program's faces hand them down.
#include "link/instrument_link.h"
#include "link/serial_port.h"

CSerialPort g_serialPort;
CInstrumentLink g_instrument{g_serialPort};
