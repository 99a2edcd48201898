/*
 * Hands the command line to ListaMain through RunMain and returns its code.
 */
#include "filetools/lista.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  return dos::RunMain(argc, argv, ListaMain);
}
