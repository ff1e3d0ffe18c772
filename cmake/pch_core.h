#pragma once
#include <QtCore>
#include <memory>
#include <optional>
#include <string>
#include <vector>
