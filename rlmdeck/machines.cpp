/*
 * Turns the numeric type and id of a hardware entry into text by direct indexing into two constant
 * tables. The type selects an entry in the first table and a row in the second, so both tables
 * must keep the same type order. The lookup functions check the bounds before indexing and build a
 * text with the number in it when there is no name, so callers get printable text for every int.
 */
#include "rlmdeck/machines.h"
#include "shared/run/console_text.h"


namespace rlmdeck {

// The position is the type number, so an entry may not be moved or inserted in the middle. The
// extern declaration in the included header gives this const array external linkage; without it
// the array would be local to this file.
const char* const htype[kHardwareTypes] = {
    "Computer",         "External Storage",   "ROM/RAM Type Add-On", "Sound Device",
    "Joystick",         "Mouse",              "Other Controller",    "Serial Port",
    "Parallel Port",    "Printer",            "Modem",               "Digitiser",
    "Network Adapter",  "Keyboard or Keypad", "AD/DA Converter",     "EPROM Programmer"};

// Rows follow the order of htype and columns are ids, so the same text can stand for different
// pairs: "MultiPrint" is id 4 of type 2 and id 8 of type 8. Unused places are written out as empty
// texts because a row left short would be filled with null pointers, which the lookup below would
// dereference. A new name replaces the empty text at its own id; adding it without removing one
// would overflow the row.
const char* const hid[kHardwareTypes][kHardwareIds] = {
    {"ZX Spectrum 16k", "ZX Spectrum 48k, plus", "ZX Spectrum 48k Issue 1",
     "ZX Spectrum 128k (Sinclair)", "ZX Spectrum 128k +2 (Grey case)", "ZX Spectrum 128k +2A, +3",
     "Timex Sinclair TC-2048", "Timex Sinclair TS-2068", "Pentagon 128", "Sam Coupe", "Didaktik M",
     "Didaktik Gama", "ZX-81 with 1k RAM", "ZX-81 with 16k RAM or more",
     "ZX Spectrum 128k, Spanish version", "ZX Spectrum, Arabic version", "TK 90-X", "TK 95",
     "Byte", "Elwro", "ZS Scorpion", "Amstrad CPC 464", "Amstrad CPC 664", "Amstrad CPC 6128",
     "Amstrad CPC 464+", "Amstrad CPC 6128+", "Jupiter ACE", "Enterprise", "Commodore 64",
     "Commodore 128"},
    {"Microdrive", "Opus Discovery", "Disciple", "Plus-D", "Rotronics Wafadrive",
     "TR-DOS (BetaDisk)", "Byte Drive", "Watsford", "FIZ", "Radofin", "Didaktik disk drives",
     "BS-DOS (MB-02)", "ZX Spectrum +3 disk drive", "JLO (Oliger) disk interface", "FDD3000",
     "Zebra disk drive", "Ramex Millenia", "Larken", "", "", "", "", "", "", "", "", "", "", "",
     ""},
    {"Sam Ram", "Multiface", "Multiface 128k", "Multiface +3", "MultiPrint",
     "MB-02 ROM/RAM expansion", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", ""},
    {"Classic AY hardware (compatible with 128k ZXs)", "Fuller Box AY sound hardware",
     "Currah microSpeech", "SpecDrum", "AY ACB stereo; Melodik", "AY ABC stereo", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Kempston", "Cursor, Protek, AGF", "Sinclair 2 Left", "Sinclair 1 Right", "Fuller", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"AMX Mouse", "Kempston mouse", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Trickstick", "ZX Light Gun", "Zebra Graphics Tablet", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"ZX Interface 1", "ZX Spectrum 128k", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Kempston S", "Kempston E", "ZX Spectrum +3", "Tasman", "DK'Tronics", "Hilderbay",
     "INES Printerface", "ZX LPrint Interface 3", "MultiPrint", "Opus Discovery",
     "Standard 8255 chip", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     ""},
    {"ZX Printer, Alphacom 32 & Compatibles", "Generic Printer", "EPSON Compatible", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     ""},
    {"VTX 5000", "T/S 2050 or Westridge 2050", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"RD Digital Tracer", "DK'Tronics Light Pen", "British MicroGraph Pad", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"ZX interface 1", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", ""},
    {"Keypad for ZX Spectrum 128k", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Harley Systems ADC 8.2", "Blackboard Electronics", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"Orme Electronics", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     "", "", "", "", "", "", "", "", "", "", ""},
};

// Type 15 gives "EPROM Programmer", while 16 gives "Unknown type 16" and -1 gives "Unknown type
// -1".
std::string HardwareTypeName(int t) {
  if (t < 0 || t >= kHardwareTypes) return Format("Unknown type %d", t);
  return htype[t];
}

std::string HardwareIdName(int t, int i) {
  // The range tests must stay ahead of the table access, as short-circuiting keeps a bad index
  // from being used. For type 1, id 17 gives "Larken" and id 18 meets an empty text, giving
  // "Unknown id 18". A bad type is reported by its id alone.
  if (t < 0 || t >= kHardwareTypes || i < 0 || i >= kHardwareIds || hid[t][i][0] == '\0')
    return Format("Unknown id %d", i);
  return hid[t][i];
}

}  // namespace rlmdeck
