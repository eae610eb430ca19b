#pragma once
// "Relatório Comparativo de Triggers": the result of the trigger
// identification for one company, to be signed. The page header names the
// company ("Empresa:" with its RAZAOSOCIAL, "CNPJ:" with its CGC); the rows
// are grouped by CHAVE under "Triggers que existem na base" (1), "Triggers
// que NÃO existem na base" (2) and "Triggers não Oficiais" (3), one line per
// trigger name; the summary holds three signature lines over "Responsável
// pela Empresa", "Implantador" and "Consultor/Monitor".
#include <QString>
#include <memory>

#include "platform/report/Modelo.h"

namespace db {
class MemoryTable;
}

class TrelIdentificadorTrigger {
 public:
  TrelIdentificadorTrigger();
  ~TrelIdentificadorTrigger();
  TrelIdentificadorTrigger(const TrelIdentificadorTrigger&) = delete;
  TrelIdentificadorTrigger& operator=(const TrelIdentificadorTrigger&) = delete;

  // The rows the identification writes: CHAVE (1 exists, 2 missing, 3 not
  // official) and NOME_TRIGGER (text 30). Open from the start.
  db::MemoryTable& rxRelatorio() { return *rxRelatorio_; }
  void Adiciona(int chave, const QString& nomeTrigger);
  void Limpa();

  rel::Relatorio& Relatorio() { return relatorio_; }
  QString RazaoSocial, Cgc;

  // Reads the company and sorts the rows by CHAVE (file order kept inside a
  // group).
  void Prepara(int codEmp);
  // Prepara, then shows the preview until it is closed.
  void Imprime(int codEmp);

  static QString TituloGrupo(int chave);

 private:
  void Monta();
  std::unique_ptr<db::MemoryTable> rxRelatorio_;
  rel::Relatorio relatorio_;
};
