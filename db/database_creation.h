#pragma once

#include <string>

namespace modTalmerin {

// Creates the database RunSettings.DatabaseName with its primary data file
// and its log file in RunSettings.DatabasePath, then runs the install script
// into it. Every failure, the script run's included, is reported here.
void CreateDatabase();

// Whether the add can be completed as far as its values tell: the query
// tool can be given what the add will hand it and both sizes can be sent
// (when not, the failure is reported as the creation's, "Create Database
// Error: "), and the install script can be run (when not, reported as the
// script run's). For the add to check before anything is sent to the server.
bool CreationCanBeCompleted();

// The CREATE DATABASE statement from the name, folder and the two sizes.
// Throws a Failure naming the switch when a size is not a whole number from
// 0 to 2147483647, so that nothing is sent.
std::string BuildCreateStatement();

}  // namespace modTalmerin
