#pragma once
// "Cadastrar Parceiro (resumido)..." of the note header: the short partner
// registration (base/servicos/IFrmParceiro.h) on the note's partner, a new
// one when the note has none; on OK the note takes the partner's code.
class TfrmResumo;

void CadastraParceiroResumido(TfrmResumo& resumo);
