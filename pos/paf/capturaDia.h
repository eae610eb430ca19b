#pragma once
// After a Z reduction the point of sale stores the printer's day: it has the
// printer write the day's electronic file when there is none newer than the
// day, keeps the day's type-60 records beside it, captures both into the
// fiscal tables and writes the day's movement file.
class TDmTSI;

namespace paf {

class IModuloPDV;

// `informa`: the outcome is shown (the error of a capture that failed is
// shown in either case).
void CapturaDiaReducaoZ(IModuloPDV& ecf, TDmTSI& dm, bool informa);

}  // namespace paf
