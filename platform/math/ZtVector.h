#pragma once
#include "ZtPoint.h"
