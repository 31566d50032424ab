// Reference package Nax00001: the MF-e fiscal module.
#include "reference_package.h"

ZEL_REFERENCE_ENTRY("Nax00001", ChamaFuncaoMFe, &zel_reference::scripted_answer)
