/*
 * Holds the process values as plain globals and puts them back to a known state. The definitions
 * have no initialisers, so until ResetTechnology runs every number is zero, lambda and timeStep
 * included. The reset overwrites the globals in place, so code that reads them sees the change at
 * once.
 */
#include "rules/technology.h"

namespace orb {

std::string techName;
double lambda;
int16_t r101, r102;
int16_t r201, r202, r203, r204;
int16_t r301, r302, r303, r304, r305, r306, r307;
int16_t r401, r402, r403, r404, r405;
int16_t r501, r502;
int16_t r601, r602, r603, r604;
int16_t r701, r702, r703;
int16_t padSize, padSpacing, padOpeningInset, padRingMargin;
double capGate, capPoly, capMetal, capMetal2;
double capPolyMetal, capPolyMetal2, capMetalMetal2;
double capDiffn, capDiffp, capDiffnEdge, capDiffpEdge;
double supplyLow, supplyHigh;
double kpP, vtoP, kpN, vtoN;
double timeStep;
double midSupply, simEndTime, edgeTime;
int16_t defaultWn, defaultWp, defaultLn, defaultLp, cellPitch;
bool nwellProcess;
int16_t wellKind;
int16_t levelSliderLength;

// Each global above must appear in one of the two lists or the assignments below; one left out
// would keep its value from the previously loaded technology.
void ResetTechnology() {
    techName.clear();
    // The list holds addresses, since looping over the values would clear only copies.
    for (int16_t* r : {&r101,          &r102,
                       &r201,          &r202,
                       &r203,          &r204,
                       &r301,          &r302,
                       &r303,          &r304,
                       &r305,          &r306,
                       &r307,          &r401,
                       &r402,          &r403,
                       &r404,          &r405,
                       &r501,          &r502,
                       &r601,          &r602,
                       &r603,          &r604,
                       &r701,          &r702,
                       &r703,          &padSize,
                       &padSpacing,    &padOpeningInset,
                       &padRingMargin, &defaultWn,
                       &defaultWp,     &defaultLn,
                       &defaultLp,     &cellPitch,
                       &wellKind,      &levelSliderLength})
        *r = 0;
    // A braced list needs one element type, so the doubles get their own loop.
    for (double* v : {&capGate, &capPoly, &capMetal, &capMetal2, &capPolyMetal, &capPolyMetal2,
                      &capMetalMetal2, &capDiffn, &capDiffp, &capDiffnEdge, &capDiffpEdge,
                      &supplyLow, &supplyHigh, &midSupply, &edgeTime})
        *v = 0;
    lambda = 1.0;
    kpP = 3E-5;
    vtoP = -1.0;
    kpN = 7E-5;
    vtoN = 1.0;
    timeStep = 5E-11;
    // With the default timeStep this spans 1E-8 / 5E-11 = 200 steps.
    simEndTime = 1E-8;
    nwellProcess = false;
}

}  // namespace orb
