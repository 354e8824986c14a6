// What the racer drawing needs of the light pool: the intensity of the light
// a scene object stands for. The pool keeps it with its lights; until then
// each light object's intensity is kept here (1 until set).
#pragma once

struct SceneObject;

void SetLightIntensity(SceneObject* light, float intensity);
float GetLightIntensity(const SceneObject* light);
void ForgetLightIntensities();
