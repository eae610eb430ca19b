#pragma once
// The products tab of one note at a workstation, as the note's header
// window hosts it: the commercial data modules and settings loaded, the
// header window open on the note, the tab configured over the note's header
// and operation type.
#include <QStringList>
#include <QWidget>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace dvtest {

class AbaItensNota {
 public:
  AbaItensNota(TDmTSI& dm, qint64 nuNota) : est_(dm), cab(nullptr, &dm.dba), top(nullptr, &dm.dba) {
    CarregarParamComerciais(true);
    RegistraDmNumeracaoMotor(dm);
    letra = dm.dba
                .SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                             {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                .toString()
                .at(0);
    resumo = std::make_unique<TfrmResumo>(nullptr, letra);
    resumo->SetPodeIncluir(true);
    resumo->SetPodeAlterar(true);
    resumo->AbrirNota(nuNota, letra);
    cab.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab.Open();
    top.SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER")};
    top.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(cab.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    top.Open();
    aba = std::make_unique<TfrmNotaItensGrade>(TfrmNotaItens::TTipoAba::Produtos, &pagina_);
    aba->Cabecalho = &cab;
    aba->Anfitriao = resumo.get();
    aba->Configura(letra, nullptr, false, false, false, false, &top);
  }
  // Runs a store; a refusal ends the run with what the user was shown and
  // the error's text.
  void Grava(const std::function<void()>& grava) {
    try {
      grava();
    } catch (const std::exception& e) {
      const QString texto = QString::fromUtf8(e.what());
      QStringList mostrado = roteiro.script.Texts();
      if (!texto.isEmpty()) mostrado << texto;
      throw Exception(mostrado.join(QStringLiteral(" | ")));
    }
  }

  ui::ScopedScript roteiro;
  QChar letra;

 private:
  TDmEstComercial est_;

 public:
  std::unique_ptr<TfrmResumo> resumo;
  TTovQuery cab, top;

 private:
  QWidget pagina_;

 public:
  std::unique_ptr<TfrmNotaItensGrade> aba;
};

}  // namespace dvtest
