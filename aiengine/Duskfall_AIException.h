#pragma once

// The failures of the behaviour engine: a behaviour definition whose text does not make a condition, an action
// list or a machine, and a condition built from parts that leave an operator without its operands. Thrown with
// O_Exception::raise<E>(...) like every family of the base library.

#include "O_Exception.h"

class Duskfall_AIException : public O_Exception
{
};
// A behaviour definition names an unknown leaf or action, is unbalanced, or has a count out of range; the text
// names the behaviour and the state.
class Duskfall_AIException_BadDefinition final : public Duskfall_AIException
{
};
// A condition whose operator would find too few values: only an empty part given to a builder makes one.
class Duskfall_AIException_BadCondition final : public Duskfall_AIException
{
};
