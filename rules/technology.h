// The technology: every value that depends on the fabrication process, read once at
// start from the rule file ORB.RUL (ReadRuleFile) and read directly as globals by the
// generators, the extractor, the netlist writer, the rule checker, the simulator and
// the logic compiler. Rule values keep their rule codes and are in lambda.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

extern std::string techName;  // at most 80 characters
extern double lambda;         // micrometres per layout unit

// Geometric rules, lambda.
extern int16_t r101, r102;              // n-well width, spacing
extern int16_t r201, r202, r203, r204;  // diffusion width, spacing; well over diffp; well to diffn
extern int16_t r301, r302, r303, r304, r305, r306,
    r307;  // poly width, n-gate, p-gate, spacing, to diffusion, diffusion ext, poly ext
extern int16_t r401, r402, r403, r404,
    r405;                               // contact size, spacing; metal, poly, diffusion surround
extern int16_t r501, r502;              // metal width, spacing
extern int16_t r601, r602, r603, r604;  // via size, spacing; to contact; metal surround
extern int16_t r701, r702, r703;        // metal2 width, spacing; via surround
extern int16_t padSize, padSpacing, padOpeningInset, padRingMargin;  // lambda

// Capacitances: farads per square lambda (per lambda for the edges) once read.
extern double capGate, capPoly, capMetal, capMetal2;
extern double capPolyMetal, capPolyMetal2, capMetalMetal2;
extern double capDiffn, capDiffp, capDiffnEdge, capDiffpEdge;

extern double supplyLow, supplyHigh;  // volts
extern double kpP, vtoP, kpN, vtoN;   // A/V^2, volts
extern double timeStep;               // seconds

// Derived values.
extern double midSupply;                                               // volts
extern double simEndTime;                                              // seconds
extern double edgeTime;                                                // nanoseconds
extern int16_t defaultWn, defaultWp, defaultLn, defaultLp, cellPitch;  // lambda
extern bool nwellProcess;
extern int16_t wellKind;           // always 2, n-well
extern int16_t levelSliderLength;  // pixels

// Clears the name and puts every value back to its start-up default (lambda 1.0,
// kpP 3E-5, vtoP -1.0, kpN 7E-5, vtoN 1.0, timeStep 5E-11, simEndTime 1E-8, the rest 0).
void ResetTechnology();
// Reads ORB.RUL (the current directory, else the bundled data folder). ok := false
// after message 2 (missing file) or message 1 (syntax error), both naming ORB.RUL
// (messageSubject). The derived values
// are computed in every case, from whatever is held by then.
void ReadRuleFile(bool& ok);
// The same reader on a named file (tests; trying a technology before copying it in;
// --rules). Its messages name that file instead of ORB.RUL.
void ReadRuleFileFrom(const std::string& path, bool& ok);

}  // namespace orb
