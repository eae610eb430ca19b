// The fields of every record the program's EFD files hold, against the field
// rules of layout 006 as the public guide of the file states them: the kind
// (N digits, with a comma and at most so many decimal places where the
// field has them; C text), the size (the maximum, or the exact size marked
// "=" below), and whether the field is required (O) or only when it applies
// (OC). The files checked are the hand-worked files the EFD tests compare
// the program's output with, so each of their lines is a line the program
// writes.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "platform/os/Codec.h"
#include "tests/support/Fixtures.h"

namespace camposEFD_test {

struct Regra {
  QString nome;
  bool numero = false;
  int tamanho = 0;  // 0: no size
  bool exato = false;
  int decimais = 0;
  bool obrigatorio = false;
};

// One field as the table writes it: "NAME kind size dec req", size "-" for
// none and "=n" for an exact size; e.g. "DT_INI N =8 0 O", "VL_DOC N - 2 OC".
Regra LeRegra(const QString& texto) {
  const QStringList p = texto.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  Regra r;
  r.nome = p.value(0);
  r.numero = p.value(1) == QLatin1String("N");
  QString tam = p.value(2);
  r.exato = tam.startsWith(QLatin1Char('='));
  if (r.exato) tam.remove(0, 1);
  r.tamanho = tam == QLatin1String("-") ? 0 : tam.toInt();
  r.decimais = p.value(3).toInt();
  r.obrigatorio = p.value(4) == QLatin1String("O");
  return r;
}

// The records of layout 006 the program writes, each field after REG.
const QHash<QString, QList<Regra>>& Regras() {
  static const QHash<QString, QList<Regra>> regras = [] {
    const QList<QPair<const char*, QStringList>> tabela{
        // ---- block 0 ----
        {"0000", {"COD_VER N =3 0 O", "COD_FIN N 1 0 O", "DT_INI N =8 0 O", "DT_FIN N =8 0 O", "NOME C 100 0 O",
                  "CNPJ N =14 0 OC", "CPF N =11 0 OC", "UF C =2 0 O", "IE C 14 0 O", "COD_MUN N =7 0 O", "IM C - 0 OC",
                  "SUFRAMA C =9 0 OC", "IND_PERFIL C =1 0 O", "IND_ATIV N =1 0 O"}},
        {"0001", {"IND_MOV C =1 0 O"}},
        {"0005", {"FANTASIA C 60 0 O", "CEP N =8 0 O", "END C 60 0 O", "NUM C 10 0 OC", "COMPL C 60 0 OC",
                  "BAIRRO C 60 0 O", "FONE C 11 0 OC", "FAX C 11 0 OC", "EMAIL C - 0 OC"}},
        {"0015", {"UF_ST C =2 0 O", "IE_ST C 14 0 O"}},
        {"0100", {"NOME C 100 0 O", "CPF N =11 0 O", "CRC C 15 0 O", "CNPJ N =14 0 OC", "CEP N =8 0 OC",
                  "END C 60 0 OC", "NUM C - 0 OC", "COMPL C 60 0 OC", "BAIRRO C 60 0 OC", "FONE C 11 0 OC",
                  "FAX C 11 0 OC", "EMAIL C - 0 O", "COD_MUN N =7 0 OC"}},
        {"0150", {"COD_PART C 60 0 O", "NOME C 100 0 O", "COD_PAIS N 5 0 O", "CNPJ N =14 0 OC", "CPF N =11 0 OC",
                  "IE C 14 0 OC", "COD_MUN N =7 0 OC", "SUFRAMA C =9 0 OC", "END C 60 0 O", "NUM C - 0 OC",
                  "COMPL C 60 0 OC", "BAIRRO C 60 0 OC"}},
        {"0175", {"DT_ALT N =8 0 O", "NR_CAMPO N =2 0 O", "CONT_ANT C 100 0 O"}},
        {"0190", {"UNID C 6 0 O", "DESCR C - 0 O"}},
        {"0200", {"COD_ITEM C 60 0 O", "DESCR_ITEM C - 0 O", "COD_BARRA C - 0 OC", "COD_ANT_ITEM C 60 0 OC",
                  "UNID_INV C 6 0 OC", "TIPO_ITEM N =2 0 O", "COD_NCM C =8 0 OC", "EX_IPI C 3 0 OC",
                  "COD_GEN N =2 0 OC", "COD_LST C 5 0 OC", "ALIQ_ICMS N 6 2 OC"}},
        {"0990", {"QTD_LIN_0 N - 0 O"}},
        // ---- block C ----
        {"C001", {"IND_MOV C =1 0 O"}},
        {"C100", {"IND_OPER C =1 0 O", "IND_EMIT C =1 0 O", "COD_PART C 60 0 OC", "COD_MOD C =2 0 O",
                  "COD_SIT N =2 0 O", "SER C 3 0 OC", "NUM_DOC N 9 0 O", "CHV_NFE N =44 0 OC", "DT_DOC N =8 0 OC",
                  "DT_E_S N =8 0 OC", "VL_DOC N - 2 OC", "IND_PGTO C =1 0 OC", "VL_DESC N - 2 OC",
                  "VL_ABAT_NT N - 2 OC", "VL_MERC N - 2 OC", "IND_FRT C =1 0 OC", "VL_FRT N - 2 OC",
                  "VL_SEG N - 2 OC", "VL_OUT_DA N - 2 OC", "VL_BC_ICMS N - 2 OC", "VL_ICMS N - 2 OC",
                  "VL_BC_ICMS_ST N - 2 OC", "VL_ICMS_ST N - 2 OC", "VL_IPI N - 2 OC", "VL_PIS N - 2 OC",
                  "VL_COFINS N - 2 OC", "VL_PIS_ST N - 2 OC", "VL_COFINS_ST N - 2 OC"}},
        {"C170", {"NUM_ITEM N 3 0 O", "COD_ITEM C 60 0 O", "DESCR_COMPL C - 0 OC", "QTD N - 5 OC",
                  "UNID C 6 0 OC", "VL_ITEM N - 2 O", "VL_DESC N - 2 OC", "IND_MOV C =1 0 O", "CST_ICMS N =3 0 O",
                  "CFOP N =4 0 O", "COD_NAT C 10 0 OC", "VL_BC_ICMS N - 2 OC", "ALIQ_ICMS N 6 2 OC",
                  "VL_ICMS N - 2 OC", "VL_BC_ICMS_ST N - 2 OC", "ALIQ_ST N - 2 OC", "VL_ICMS_ST N - 2 OC",
                  "IND_APUR C =1 0 OC", "CST_IPI C =2 0 OC", "COD_ENQ C =3 0 OC", "VL_BC_IPI N - 2 OC",
                  "ALIQ_IPI N 6 2 OC", "VL_IPI N - 2 OC", "CST_PIS N =2 0 OC", "VL_BC_PIS N - 2 OC",
                  "ALIQ_PIS N 8 4 OC", "QUANT_BC_PIS N - 3 OC", "ALIQ_PIS_QUANT N - 4 OC", "VL_PIS N - 2 OC",
                  "CST_COFINS N =2 0 OC", "VL_BC_COFINS N - 2 OC", "ALIQ_COFINS N 8 4 OC",
                  "QUANT_BC_COFINS N - 3 OC", "ALIQ_COFINS_QUANT N - 4 OC", "VL_COFINS N - 2 OC",
                  "COD_CTA C - 0 OC"}},
        {"C190", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "VL_BC_ICMS_ST N - 2 O", "VL_ICMS_ST N - 2 O",
                  "VL_RED_BC N - 2 O", "VL_IPI N - 2 O", "COD_OBS C 6 0 OC"}},
        {"C195", {"COD_OBS C 6 0 O", "TXT_COMPL C - 0 OC"}},
        {"C197", {"COD_AJ C =10 0 O", "DESCR_COMPL_AJ C - 0 OC", "COD_ITEM C 60 0 OC", "VL_BC_ICMS N - 2 OC",
                  "ALIQ_ICMS N 6 2 OC", "VL_ICMS N - 2 OC", "VL_OUTROS N - 2 OC"}},
        {"C300", {"COD_MOD C =2 0 O", "SER C 4 0 OC", "SUB C 3 0 OC", "NUM_DOC_INI N 6 0 O", "NUM_DOC_FIN N 6 0 O",
                  "DT_DOC N =8 0 O", "VL_DOC N - 2 O", "VL_PIS N - 2 OC", "VL_COFINS N - 2 OC", "COD_CTA C - 0 OC"}},
        {"C310", {"NUM_DOC_CANC N - 0 O"}},
        {"C320", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "VL_RED_BC N - 2 O", "COD_OBS C 6 0 OC"}},
        {"C321", {"COD_ITEM C 60 0 O", "QTD N - 3 O", "UNID C 6 0 O", "VL_ITEM N - 2 O", "VL_DESC N - 2 OC",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "VL_PIS N - 2 OC", "VL_COFINS N - 2 OC"}},
        {"C350", {"SER C 4 0 OC", "SUB_SER C 3 0 OC", "NUM_DOC N 6 0 O", "DT_DOC N =8 0 O", "CNPJ_CPF N 14 0 OC",
                  "VL_MERC N - 2 OC", "VL_DOC N - 2 O", "VL_DESC N - 2 OC", "VL_PIS N - 2 OC", "VL_COFINS N - 2 OC",
                  "COD_CTA C - 0 OC"}},
        {"C370", {"NUM_ITEM N 3 0 O", "COD_ITEM C 60 0 O", "QTD N - 3 O", "UNID C 6 0 O", "VL_ITEM N - 2 O",
                  "VL_DESC N - 2 OC"}},
        {"C390", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 OC", "VL_ICMS N - 2 OC", "VL_RED_BC N - 2 OC", "COD_OBS C 6 0 OC"}},
        {"C400", {"COD_MOD C =2 0 O", "ECF_MOD C 20 0 O", "ECF_FAB C 21 0 O", "ECF_CX N 3 0 O"}},
        {"C405", {"DT_DOC N =8 0 O", "CRO N 3 0 O", "CRZ N 6 0 O", "NUM_COO_FIN N 6 0 O", "GT_FIN N - 2 O",
                  "VL_BRT N - 2 O"}},
        {"C420", {"COD_TOT_PAR C 7 0 O", "VLR_ACUM_TOT N - 2 O", "NR_TOT N 2 0 OC", "DESCR_NR_TOT C - 0 OC"}},
        {"C425", {"COD_ITEM C 60 0 O", "QTD N - 3 O", "UNID C 6 0 O", "VL_ITEM N - 2 O", "VL_PIS N - 2 OC",
                  "VL_COFINS N - 2 OC"}},
        {"C460", {"COD_MOD C =2 0 O", "COD_SIT N =2 0 O", "NUM_DOC N 6 0 O", "DT_DOC N =8 0 O", "VL_DOC N - 2 O",
                  "VL_PIS N - 2 OC", "VL_COFINS N - 2 OC", "CPF_CNPJ N 14 0 OC", "NOM_ADQ C 60 0 OC"}},
        {"C470", {"COD_ITEM C 60 0 O", "QTD N - 3 O", "QTD_CANC N - 3 OC", "UNID C 6 0 O", "VL_ITEM N - 2 O",
                  "CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_PIS N - 2 OC",
                  "VL_COFINS N - 2 OC"}},
        {"C490", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "COD_OBS C 6 0 OC"}},
        {"C500", {"IND_OPER C =1 0 O", "IND_EMIT C =1 0 O", "COD_PART C 60 0 O", "COD_MOD C =2 0 O",
                  "COD_SIT N =2 0 O", "SER C 4 0 OC", "SUB N 3 0 OC", "COD_CONS N =2 0 O", "NUM_DOC N 9 0 O",
                  "DT_DOC N =8 0 O", "DT_E_S N =8 0 O", "VL_DOC N - 2 O", "VL_DESC N - 2 OC", "VL_FORN N - 2 O",
                  "VL_SERV_NT N - 2 OC", "VL_TERC N - 2 OC", "VL_DA N - 2 OC", "VL_BC_ICMS N - 2 OC",
                  "VL_ICMS N - 2 OC", "VL_BC_ICMS_ST N - 2 OC", "VL_ICMS_ST N - 2 OC", "COD_INF C 6 0 OC",
                  "VL_PIS N - 2 OC", "VL_COFINS N - 2 OC", "TP_LIGACAO N =1 0 OC", "COD_GRUPO_TENSAO C =2 0 OC"}},
        {"C590", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "VL_BC_ICMS_ST N - 2 O", "VL_ICMS_ST N - 2 O",
                  "VL_RED_BC N - 2 O", "COD_OBS C 6 0 OC"}},
        {"C990", {"QTD_LIN_C N - 0 O"}},
        // ---- block D ----
        {"D001", {"IND_MOV C =1 0 O"}},
        {"D100", {"IND_OPER C =1 0 O", "IND_EMIT C =1 0 O", "COD_PART C 60 0 O", "COD_MOD C =2 0 O",
                  "COD_SIT N =2 0 O", "SER C 4 0 OC", "SUB C 3 0 OC", "NUM_DOC N 9 0 O", "CHV_CTE N =44 0 OC",
                  "DT_DOC N =8 0 O", "DT_A_P N =8 0 OC", "TP_CTE N =1 0 OC", "CHV_CTE_REF N =44 0 OC",
                  "VL_DOC N - 2 O", "VL_DESC N - 2 OC", "IND_FRT C =1 0 O", "VL_SERV N - 2 O",
                  "VL_BC_ICMS N - 2 OC", "VL_ICMS N - 2 OC", "VL_NT N - 2 OC", "COD_INF C 6 0 OC",
                  "COD_CTA C - 0 OC"}},
        {"D190", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "VL_RED_BC N - 2 O", "COD_OBS C 6 0 OC"}},
        {"D500", {"IND_OPER C =1 0 O", "IND_EMIT C =1 0 O", "COD_PART C 60 0 O", "COD_MOD C =2 0 O",
                  "COD_SIT N =2 0 O", "SER C 4 0 OC", "SUB N 3 0 OC", "NUM_DOC N 9 0 O", "DT_DOC N =8 0 O",
                  "DT_A_P N =8 0 O", "VL_DOC N - 2 O", "VL_DESC N - 2 OC", "VL_SERV N - 2 O",
                  "VL_SERV_NT N - 2 OC", "VL_TERC N - 2 OC", "VL_DA N - 2 OC", "VL_BC_ICMS N - 2 OC",
                  "VL_ICMS N - 2 OC", "COD_INF C 6 0 OC", "VL_PIS N - 2 OC", "VL_COFINS N - 2 OC",
                  "COD_CTA C - 0 OC", "TP_ASSINANTE N =1 0 OC"}},
        {"D590", {"CST_ICMS N =3 0 O", "CFOP N =4 0 O", "ALIQ_ICMS N 6 2 OC", "VL_OPR N - 2 O",
                  "VL_BC_ICMS N - 2 O", "VL_ICMS N - 2 O", "VL_BC_ICMS_UF N - 2 O", "VL_ICMS_UF N - 2 O",
                  "VL_RED_BC N - 2 O", "COD_OBS C 6 0 OC"}},
        {"D990", {"QTD_LIN_D N - 0 O"}},
        // ---- block E ----
        {"E001", {"IND_MOV C =1 0 O"}},
        {"E100", {"DT_INI N =8 0 O", "DT_FIN N =8 0 O"}},
        {"E110", {"VL_TOT_DEBITOS N - 2 O", "VL_AJ_DEBITOS N - 2 O", "VL_TOT_AJ_DEBITOS N - 2 O",
                  "VL_ESTORNOS_CRED N - 2 O", "VL_TOT_CREDITOS N - 2 O", "VL_AJ_CREDITOS N - 2 O",
                  "VL_TOT_AJ_CREDITOS N - 2 O", "VL_ESTORNOS_DEB N - 2 O", "VL_SLD_CREDOR_ANT N - 2 O",
                  "VL_SLD_APURADO N - 2 O", "VL_TOT_DED N - 2 O", "VL_ICMS_RECOLHER N - 2 O",
                  "VL_SLD_CREDOR_TRANSPORTAR N - 2 O", "DEB_ESP N - 2 O"}},
        {"E200", {"UF C =2 0 O", "DT_INI N =8 0 O", "DT_FIN N =8 0 O"}},
        {"E210", {"IND_MOV_ST C =1 0 O", "VL_SLD_CRED_ANT_ST N - 2 O", "VL_DEVOL_ST N - 2 O",
                  "VL_RESSARC_ST N - 2 O", "VL_OUT_CRED_ST N - 2 O", "VL_AJ_CREDITOS_ST N - 2 O",
                  "VL_RETENCAO_ST N - 2 O", "VL_OUT_DEB_ST N - 2 O", "VL_AJ_DEBITOS_ST N - 2 O",
                  "VL_SLD_DEV_ANT_ST N - 2 O", "VL_DEDUCOES_ST N - 2 O", "VL_ICMS_RECOL_ST N - 2 O",
                  "VL_SLD_CRED_ST_TRANSPORTAR N - 2 O", "DEB_ESP_ST N - 2 O"}},
        {"E500", {"IND_APUR C =1 0 O", "DT_INI N =8 0 O", "DT_FIN N =8 0 O"}},
        {"E510", {"CFOP N =4 0 O", "CST_IPI C =2 0 O", "VL_CONT_IPI N - 2 O", "VL_BC_IPI N - 2 OC",
                  "VL_IPI N - 2 OC"}},
        {"E520", {"VL_SD_ANT_IPI N - 2 O", "VL_DEB_IPI N - 2 O", "VL_CRED_IPI N - 2 O", "VL_OD_IPI N - 2 O",
                  "VL_OC_IPI N - 2 O", "VL_SC_IPI N - 2 O", "VL_SD_IPI N - 2 O"}},
        {"E990", {"QTD_LIN_E N - 0 O"}},
        // ---- block G ----
        {"G001", {"IND_MOV C =1 0 O"}},
        {"G110", {"DT_INI N =8 0 O", "DT_FIN N =8 0 O", "SALDO_IN_ICMS N - 2 O", "SOM_PARC N - 2 O",
                  "VL_TRIB_EXP N - 2 O", "VL_TOTAL N - 2 O", "IND_PER_SAI N - 8 O", "ICMS_APROP N - 2 O",
                  "SOM_ICMS_OC N - 2 O"}},
        {"G125", {"COD_IND_BEM C 60 0 O", "DT_MOV N =8 0 O", "TIPO_MOV C =2 0 O", "VL_IMOB_ICMS_OP N - 2 OC",
                  "VL_IMOB_ICMS_ST N - 2 OC", "VL_IMOB_ICMS_FRT N - 2 OC", "VL_IMOB_ICMS_DIF N - 2 OC",
                  "NUM_PARC N 3 0 OC", "VL_PARC_PASS N - 2 OC"}},
        {"G990", {"QTD_LIN_G N - 0 O"}},
        // ---- block H ----
        {"H001", {"IND_MOV C =1 0 O"}},
        {"H005", {"DT_INV N =8 0 O", "VL_INV N - 2 O", "MOT_INV N =2 0 O"}},
        {"H010", {"COD_ITEM C 60 0 O", "UNID C 6 0 O", "QTD N - 3 O", "VL_UNIT N - 6 O", "VL_ITEM N - 2 O",
                  "IND_PROP C =1 0 O", "COD_PART C 60 0 OC", "TXT_COMPL C - 0 OC", "COD_CTA C - 0 OC"}},
        {"H990", {"QTD_LIN_H N - 0 O"}},
        // ---- block 1 ----
        {"1001", {"IND_MOV C =1 0 O"}},
        {"1010", {"IND_EXP C =1 0 O", "IND_CCRF C =1 0 O", "IND_COMB C =1 0 O", "IND_USINA C =1 0 O",
                  "IND_VA C =1 0 O", "IND_EE C =1 0 O", "IND_CART C =1 0 O", "IND_FORM C =1 0 O",
                  "IND_AER C =1 0 O"}},
        {"1990", {"QTD_LIN_1 N - 0 O"}},
        // ---- block 9 ----
        {"9001", {"IND_MOV C =1 0 O"}},
        {"9900", {"REG_BLC C =4 0 O", "QTD_REG_BLC N - 0 O"}},
        {"9990", {"QTD_LIN_9 N - 0 O"}},
        {"9999", {"QTD_LIN N - 0 O"}},
    };
    QHash<QString, QList<Regra>> r;
    for (const auto& [reg, campos] : tabela) {
      QList<Regra>& l = r[QString::fromLatin1(reg)];
      for (const QString& c : campos) l << LeRegra(c);
    }
    return r;
  }();
  return regras;
}

// What a line breaks of the rules, one text per fault ("C170 VL_ITEM: ...").
QStringList Faltas(const QString& linha) {
  QStringList faltas;
  if (!linha.startsWith(QLatin1Char('|')) || !linha.endsWith(QLatin1Char('|')))
    return {QStringLiteral("linha sem as barras: ") + linha};
  const QStringList campos = linha.mid(1, linha.size() - 2).split(QLatin1Char('|'));
  const QString reg = campos.first();
  const auto it = Regras().constFind(reg);
  if (it == Regras().constEnd()) return {reg + QStringLiteral(": registro sem regras")};
  const QList<Regra>& regras = *it;
  if (campos.size() - 1 != regras.size())
    return {reg + QStringLiteral(": %1 campos, o leiaute pede %2").arg(campos.size() - 1).arg(regras.size())};
  static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
  for (int i = 0; i < regras.size(); ++i) {
    const Regra& r = regras.at(i);
    const QString& v = campos.at(i + 1);
    const QString onde = reg + QLatin1Char(' ') + r.nome + QStringLiteral(" \"") + v + QStringLiteral("\": ");
    if (v.isEmpty()) {
      if (r.obrigatorio) faltas << onde + QStringLiteral("obrigatório vazio");
      continue;
    }
    int tamanho = static_cast<int>(v.size());
    if (r.numero) {
      const QStringList partes = v.split(QLatin1Char(','));
      const bool ok = partes.size() <= (r.decimais > 0 ? 2 : 1) && digitos.match(partes.first()).hasMatch() &&
                      (partes.size() == 1 ||
                       (digitos.match(partes.at(1)).hasMatch() && partes.at(1).size() <= r.decimais));
      if (!ok) faltas << onde + QStringLiteral("não é número de até %1 decimais").arg(r.decimais);
      tamanho = static_cast<int>(partes.first().size() + (partes.size() > 1 ? partes.at(1).size() : 0));
    }
    if (r.tamanho > 0 && (r.exato ? tamanho != r.tamanho : tamanho > r.tamanho))
      faltas << onde + QStringLiteral("tamanho %1, o leiaute pede %2%3")
                           .arg(tamanho)
                           .arg(r.exato ? QString() : QStringLiteral("até "))
                           .arg(r.tamanho);
  }
  return faltas;
}

QStringList Linhas(const QString& arquivo) {
  QFile f(dvtest::PastaFixtures() + QLatin1Char('/') + arquivo);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString texto = os::FromCp1252(f.readAll());
  if (texto.endsWith(QLatin1String("\r\n"))) texto.chop(2);
  return texto.split(QStringLiteral("\r\n"));
}

// Every line of the month files the EFD tests compare the program's output
// with keeps the rules of its record.
TEST(EfdCore, FieldsOfEveryRecordWrittenKeepTheRulesOfLayout006) {
  for (const char* arquivo : {"efd/bloco0_bloco9.txt", "efd/documentos_mes.txt", "efd/apuracao_mes.txt",
                              "efd/consumidor_ecf_mes.txt", "mes/efd.txt"}) {
    SCOPED_TRACE(arquivo);
    const QStringList linhas = Linhas(QString::fromLatin1(arquivo));
    ASSERT_GT(linhas.size(), 10);
    EXPECT_TRUE(linhas.first().startsWith(QLatin1String("|0000|006|")));
    QStringList faltas;
    for (const QString& l : linhas) faltas << Faltas(l);
    EXPECT_EQ(faltas, QStringList());
  }
}

// The rules catch what they are there for.
TEST(EfdCore, FieldRulesOfLayout006CatchTheirFaults) {
  EXPECT_EQ(Faltas(QStringLiteral("|0005|Loja|01310100|Av Paulista|1000||Centro|001132345678|||")),
            QStringList{QStringLiteral("0005 FONE \"001132345678\": tamanho 12, o leiaute pede até 11")});
  EXPECT_EQ(Faltas(QStringLiteral("|0000|006|0|01072012|31072012|Empresa|12345678000195||SP|110.042.490.114|"
                                  "3550308|||A|1|")),
            QStringList{QStringLiteral("0000 IE \"110.042.490.114\": tamanho 15, o leiaute pede até 14")});
  EXPECT_EQ(Faltas(QStringLiteral("|0150|000000009||01058||||||||||")),
            (QStringList{QStringLiteral("0150 NOME \"\": obrigatório vazio"),
                         QStringLiteral("0150 END \"\": obrigatório vazio")}));
  EXPECT_EQ(Faltas(QStringLiteral("|C190|000|5102|18,00|10,001|10,00|1,80|0,00|0,00|0,00|0,00||")),
            QStringList{QStringLiteral("C190 VL_OPR \"10,001\": não é número de até 2 decimais")});
  EXPECT_EQ(Faltas(QStringLiteral("|1001|0|")), QStringList());
  EXPECT_EQ(Faltas(QStringLiteral("|1010|N|N|")), QStringList{QStringLiteral("1010: 2 campos, o leiaute pede 9")});
}

}  // namespace camposEFD_test
